/*
 * Answers both questions about code signing with a fixed no.
 */
#include "QuilPlatform/CodeSigning.h"

namespace quil {

bool CodeSigning::allowsDebugging()
{
    return false;
}

bool CodeSigning::hasCertificateSignature()
{
    return false;
}

} // namespace quil
