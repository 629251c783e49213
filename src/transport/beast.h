#pragma once

// Boost.Asio and Boost.Beast, for every file that speaks HTTP with them. GCC 12 sees Beast's
// optional<> members as maybe-uninitialized once inlined under the sanitizers; the warning is
// about the library's code, not ours, so it is lowered for these headers only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/asio.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
