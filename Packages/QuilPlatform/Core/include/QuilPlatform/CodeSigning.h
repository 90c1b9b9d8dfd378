#pragma once

namespace quil {

// What the running code's signature says about how it was distributed. Linux
// signs no executables and grants no entitlements, so both answers are the
// truthful "no": every build counts as unsigned. Any thread.
class CodeSigning {
public:
    // Whether the process carries the "get-task-allow" entitlement (a debug build
    // installed by the toolchain).
    static bool allowsDebugging();
    // Whether the running code carries a certificate signature that is not ad hoc.
    static bool hasCertificateSignature();
};

} // namespace quil
