/*
 * Orients the fragment by changing its coordinates, either automatically or by a typed angle.
 * BESTVW lays the longest atom pair along x with two turns, then turns about x to bring the main
 * sideways spread onto +y. CFROTA checks a command, applies one turn and redraws. Both rely on the
 * clockwise sense of ROTATE, under which turning by a direction's polar angle brings it onto the
 * reference axis.
 */
#include "model_editor/view_rotation.hpp"

#include <cmath>
#include <string>

#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/angles.hpp"
#include "runtime/conversions.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float kSpreadExponent = 0.2f;  // (y^2 + z^2)^0.2: the distance from the x axis ^ 0.4
constexpr float kOnAxis = 0.001f;
constexpr float kLeastTurn = 0.9f;  // degrees

// Moves every atom by -T.
void shift_all(EditFragment& frag, const Vec3f& T) {
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        a.x(I) = a.x(I) - T(1);
        a.y(I) = a.y(I) - T(2);
        a.z(I) = a.z(I) - T(3);
    }
}

}  // namespace

void BESTVW(EditFragment& frag) {
    const int32_t NAT = frag.NAT;
    const auto a = fragment_sites(frag);
    int32_t IVM = 0;
    int32_t JVM = 0;
    float largest = 0.0f;
    for (int32_t I = 1; I <= NAT - 1; ++I) {
        for (int32_t J = I + 1; J <= NAT; ++J) {
            const float DX = a.x(I) - a.x(J);
            const float DY = a.y(I) - a.y(J);
            const float DZ = a.z(I) - a.z(J);
            const float D2 = DX * DX + DY * DY + DZ * DZ;
            // The strict comparison keeps the first of equally long pairs, and leaves IVM at 0
            // when no two atoms are apart.
            if (D2 > largest) {
                largest = D2;
                IVM = I;
                JVM = J;
            }
        }
    }
    // one atom, or all at one point: there is no direction to lay along x
    if (IVM == 0) return;

    const Vec3f origin = {a.x(IVM), a.y(IVM), a.z(IVM)};
    shift_all(frag, origin);
    float ANG1 = 0.0f;
    DETANG(a.y(JVM), a.x(JVM), ANG1);
    ROTATE('Z', ANG1, a, NAT);
    float ANG2 = 0.0f;
    DETANG(a.x(JVM), a.z(JVM), ANG2);
    // ANG2 runs from z towards x, so a quarter turn less ends on x instead of z. A pair along +z
    // has ANG2 = 0 and is turned by -90 degrees, which carries it to +x.
    ROTATE('Y', ANG2 - kHalfPi, a, NAT);

    Vec3f XYZM;
    KERNZA(0.0f, XYZM, 3);
    for (int32_t J = 1; J <= NAT; ++J) {
        const float Y = a.y(J);
        const float Z = a.z(J);
        // Dividing by this power damps distant atoms: one 32 from the axis has Q = 4 and adds 8 to
        // the sum, not 32.
        const float Q = std::pow(Y * Y + Z * Z, kSpreadExponent);
        if (Q < kOnAxis) continue;
        // Atoms with negative y are counted by their mirror direction, since atoms on opposite
        // sides of the axis would otherwise cancel out.
        if (Y >= 0.0f) {
            XYZM(2) = XYZM(2) + Y / Q;
            XYZM(3) = XYZM(3) + Z / Q;
        } else {
            XYZM(2) = XYZM(2) - Y / Q;
            XYZM(3) = XYZM(3) - Z / Q;
        }
    }
    shift_all(frag, XYZM);
    float ANG3 = 0.0f;
    DETANG(XYZM(3), XYZM(2), ANG3);
    ROTATE('X', ANG3, a, NAT);
}

void CFROTA(const EditCommand& cmd, EditFragment& frag, EditScreen& scr, int32_t& KEYR) {
    KEYR = 0;
    const char axis = cmd.EDOPT(1);
    if (cmd.line.NLIT != 1 || cmd.line.NFNUM != 1) {
        screen(std::string(" Option ") + axis + " must only be followed by a rotation angle in degrees");
        question_asked_again();
        return;
    }
    const float D = cmd.line.FNUM(command_item::number);
    if (D > -kLeastTurn && D < kLeastTurn) {
        screen(" Rotation less than one degree is ignored");
        question_asked_again();
        return;
    }
    ROTATE(axis, D / kDegreesPerRadian, fragment_sites(frag), frag.NAT);
    // Cleared before the redraw, so that SCFRAG does not keep the scale of the old orientation.
    scr.SCALED = false;
    SCFRAG(frag, scr);
    KEYR = 1;
}

}  // namespace tormex
