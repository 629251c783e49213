#pragma once

// <regex>, for the tests that match text with it. GCC 12 sees std::regex's std::function
// members as maybe-uninitialized once inlined under the sanitizers; the warning is about the
// library's code, not ours, so it is lowered for this header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
