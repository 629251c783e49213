/*
 * Checks how parse_rest_target turns a verb and a request target into a page, a call or a kind of
 * refusal, and where a session id is found. For a call, the path gives class, method and decoded
 * arguments, while the query string may carry the session; session_from_pragma reads it from a
 * header value instead.
 */
#include "transport/rest_target.h"

#include <gtest/gtest.h>

namespace quorvi::transport {
namespace {

using Kind = RestTarget::Kind;

TEST(RestTarget, ResolvesMethodsArgumentsAndVerbPrefixes) {
    struct Case {
        std::string verb, target;
        Kind kind;
        std::string method;
        std::vector<std::string> args;
    };
    // POST, PUT and DELETE put update, accept and cancel before the method name, unless the name
    // is quoted, raw or as %22. One closing slash ends the path without adding an argument, so
    // EchoString/ has none and EchoString// has one empty argument. Decoding turns + into a space
    // and %2B into +, and leaves a malformed escape such as %zz as it stands.
    const Case cases[] = {
        {"GET", "/", Kind::Page, "", {}},
        {"GET", "/index.html", Kind::Page, "", {}},
        {"POST", "/other/datasnap", Kind::Page, "", {}},
        {"GET", "/datasnap/rest/TSM/EchoString/abc", Kind::Call, "EchoString", {"abc"}},
        {"GET", "/datasnap/rest/TSM/EchoString/abc/", Kind::Call, "EchoString", {"abc"}},
        {"GET", "/datasnap/rest/TSM/EchoString//", Kind::Call, "EchoString", {""}},
        {"GET", "/datasnap/rest/TSM/EchoString/", Kind::Call, "EchoString", {}},
        {"GET", "/datasnap/rest/TSM/M/a/b/c/", Kind::Call, "M", {"a", "b", "c"}},
        {"GET", "/datasnap/rest/TSM/M/a+b%2Bc%C3%A7/", Kind::Call, "M", {"a b+c\xC3\xA7"}},
        {"GET",
         "/datasnap/rest/TSM/M/2024-01-02+10:11:12/",
         Kind::Call,
         "M",
         {"2024-01-02 10:11:12"}},
        {"POST", "/datasnap/rest/TSM/Grava/", Kind::Call, "updateGrava", {}},
        {"PUT", "/datasnap/rest/TSM/Grava/", Kind::Call, "acceptGrava", {}},
        {"DELETE", "/datasnap/rest/TSM/Grava/", Kind::Call, "cancelGrava", {}},
        {"POST", "/datasnap/rest/TSM/%22Grava%22/", Kind::Call, "Grava", {}},
        {"PUT", "/datasnap/rest/TSM/'Grava'/x/", Kind::Call, "Grava", {"x"}},
        {"GET", "/datasnap/rest/TSM/%22Grava%22/", Kind::Call, "Grava", {}},
        {"GET", "/datasnap/rest/TSM/EchoString/a%zz/", Kind::Call, "EchoString", {"a%zz"}},
        {"GET", "/datasnap/rest/TSM", Kind::BadPath, "", {}},
        {"GET", "/datasnap/rest/TSM/", Kind::BadPath, "", {}},
        {"GET", "/datasnap/other/TSM/EchoString", Kind::BadPath, "", {}},
        {"PATCH", "/datasnap/rest/TSM/EchoString/a", Kind::BadVerb, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb + " " + c.target);
        const auto t = parse_rest_target(c.verb, c.target);
        EXPECT_EQ(t.kind, c.kind);
        // The other kinds are checked by kind alone; their empty method and args in the table are
        // placeholders.
        if (c.kind == Kind::Call) {
            EXPECT_EQ(t.class_name, "TSM");
            EXPECT_EQ(t.method, c.method);
            EXPECT_EQ(t.path_args, c.args);
        }
    }
}

TEST(RestTarget, SessionFromQueryOrPragma) {
    EXPECT_EQ(parse_rest_target("GET", "/datasnap/rest/TSM/M/?sid=1.2.3").session, "1.2.3");
    EXPECT_EQ(parse_rest_target("GET", "/datasnap/rest/TSM/M/?a=b&SESSIONID=4.5.6").session,
              "4.5.6");
    EXPECT_FALSE(parse_rest_target("GET", "/datasnap/rest/TSM/M/?x=1").session);
    EXPECT_EQ(session_from_pragma("dssession=1.2.3"), "1.2.3");
    // The value must end at the comma, and dssessionexpires must not be taken for dssession
    // although it starts with the same letters.
    EXPECT_EQ(session_from_pragma("no-cache, dssession=7.8.9,dssessionexpires=100"), "7.8.9");
    EXPECT_FALSE(session_from_pragma("no-cache"));
}

}  // namespace
}  // namespace quorvi::transport
