#include "platform/Random.h"

namespace fantaro {

RandomJump JumpCoefficients(std::uint64_t k) {
    // Square-and-multiply over the affine map x -> kMul * x + kInc.
    RandomJump result;
    RandomJump step{CRandom::kMul, CRandom::kInc};
    while (k != 0) {
        if (k & 1u) {
            result = {step.a * result.a, step.a * result.c + step.c};
        }
        step = {step.a * step.a, step.a * step.c + step.c};
        k >>= 1u;
    }
    return result;
}

void CRandom::Skip(std::uint64_t n) {
    const RandomJump j = JumpCoefficients(n);
    m_state = j.a * m_state + j.c;
}

CRandom& ProcessRandom() {
    static CRandom generator(1u);
    return generator;
}

}  // namespace fantaro
