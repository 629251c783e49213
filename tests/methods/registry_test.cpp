// Every registered method against our list of published signatures (src/methods/published.txt):
// a method registered under a name clients do not call, or with other parameters or another
// result than they send and expect, fails here naming the method and the difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "methods/register_all.h"
#include "module/catalogue.h"
#include "module/db/pool.h"
#include "module/module.h"
#include "test_env.h"

namespace quorvi::test {
namespace {

using transport::ParamType;
using transport::ResultType;

// The types by the names the list writes: those of the enumerators. A type missing here is
// named "?", which no line of the list matches.
constexpr std::pair<ParamType, std::string_view> kParamTypes[] = {
    {ParamType::String, "String"},     {ParamType::Integer, "Integer"},
    {ParamType::Int64, "Int64"},       {ParamType::Boolean, "Boolean"},
    {ParamType::Double, "Double"},     {ParamType::Currency, "Currency"},
    {ParamType::DateTime, "DateTime"}, {ParamType::DataSets, "DataSets"},
    {ParamType::Deltas, "Deltas"}};
constexpr std::pair<ResultType, std::string_view> kResultTypes[] = {
    {ResultType::None, "None"},         {ResultType::String, "String"},
    {ResultType::Integer, "Integer"},   {ResultType::Int64, "Int64"},
    {ResultType::Boolean, "Boolean"},   {ResultType::Double, "Double"},
    {ResultType::Currency, "Currency"}, {ResultType::DataSets, "DataSets"}};

template <typename Type, std::size_t N>
std::string name_of(Type t, const std::pair<Type, std::string_view> (&table)[N]) {
    for (const auto& [type, name] : table) {
        if (type == t) return std::string(name);
    }
    return "?";
}

template <typename Type, std::size_t N>
bool known(std::string_view name, const std::pair<Type, std::string_view> (&table)[N]) {
    return std::ranges::any_of(table, [&](const auto& entry) { return entry.second == name; });
}

struct Param {
    std::string name, type;
    bool operator==(const Param&) const = default;
};

struct Signature {
    std::string name;
    std::vector<Param> params;
    std::string result;
};

std::string text(const Param& p) {
    return p.name + ": " + p.type;
}

std::string text(const Signature& s) {
    std::string out = s.name + "(";
    for (std::size_t i = 0; i < s.params.size(); ++i) out += (i ? ", " : "") + text(s.params[i]);
    return out + "): " + s.result;
}

Signature signature_of(const transport::MethodSpec& m) {
    Signature s{m.name, {}, name_of(m.result, kResultTypes)};
    for (const auto& p : m.params) s.params.push_back({p.name, name_of(p.type, kParamTypes)});
    return s;
}

// "Name(a: Type, b: Type): Result", or nothing when the line has another shape or an unknown
// type.
std::optional<Signature> parse(std::string_view line) {
    const auto open = line.find('(');
    const auto close = line.rfind("): ");
    if (open == 0 || open == line.npos || close == line.npos || close < open) return std::nullopt;
    Signature s{std::string(line.substr(0, open)), {}, std::string(line.substr(close + 3))};
    if (!known(s.result, kResultTypes) || s.name.find_first_of(" ,:") != s.name.npos)
        return std::nullopt;
    std::string_view params = line.substr(open + 1, close - open - 1);
    while (!params.empty()) {
        const auto comma = params.find(", ");
        const std::string_view item = params.substr(0, comma);
        const auto colon = item.find(": ");
        if (colon == 0 || colon == item.npos) return std::nullopt;
        Param p{std::string(item.substr(0, colon)), std::string(item.substr(colon + 2))};
        if (!known(p.type, kParamTypes)) return std::nullopt;
        s.params.push_back(std::move(p));
        params = comma == params.npos ? std::string_view() : params.substr(comma + 2);
    }
    return s;
}

// The list by name; a malformed or repeated line fails the calling test.
std::map<std::string, Signature> published() {
    const std::string path = (source_dir() / "src" / "methods" / "published.txt").string();
    std::ifstream in(path);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    std::map<std::string, Signature> out;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line.starts_with('#')) continue;
        auto s = parse(line);
        if (!s) {
            ADD_FAILURE() << path << ":" << number << ": not a signature: " << line;
            continue;
        }
        const std::string name = s->name;
        if (!out.emplace(name, std::move(*s)).second)
            ADD_FAILURE() << path << ":" << number << ": " << name << " is listed twice";
    }
    return out;
}

// What differs between the published signature and the registered one, in words.
std::vector<std::string> differences(const Signature& want, const Signature& have) {
    std::vector<std::string> out;
    const std::size_t common = std::min(want.params.size(), have.params.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (want.params[i] != have.params[i]) {
            out.push_back("parameter " + std::to_string(i + 1) + " is " + text(have.params[i]) +
                          ", published " + text(want.params[i]));
        }
    }
    for (std::size_t i = common; i < have.params.size(); ++i)
        out.push_back("parameter " + text(have.params[i]) + " is not published");
    for (std::size_t i = common; i < want.params.size(); ++i)
        out.push_back("published parameter " + text(want.params[i]) + " is missing");
    if (want.result != have.result)
        out.push_back("result is " + have.result + ", published " + want.result);
    return out;
}

// The registry as the server builds it. The pool opens a connection only when a call borrows
// one, so building it needs no database.
class PublishedMethods : public ::testing::Test {
  protected:
    PublishedMethods() { methods::register_all(module_); }

    db::Pool pool_{db::ConnectionSettings{}};
    module::Catalogue catalogue_;
    module::PasswordCipher passwords_;
    module::Services services_{pool_, catalogue_, {}, passwords_};
    transport::Registry registry_;
    module::Module module_{registry_, services_};
};

TEST_F(PublishedMethods, EveryRegisteredMethodIsPublishedWithItsSignature) {
    const auto list = published();
    ASSERT_FALSE(list.empty());
    std::size_t registered = 0;
    for (const auto& name : registry_.names()) {
        const Signature have = signature_of(*registry_.find(name));
        const auto it = list.find(name);
        if (it == list.end()) {
            ADD_FAILURE() << name << " is registered but not published: " << text(have);
            continue;
        }
        ++registered;
        const auto diff = differences(it->second, have);
        if (diff.empty()) continue;
        std::string message = name + " differs from its published signature:";
        for (const auto& d : diff) message += "\n  " + d;
        ADD_FAILURE() << message << "\n  published:  " << text(it->second)
                      << "\n  registered: " << text(have);
    }
    std::printf("%zu of %zu published methods registered, %zu pending\n", registered, list.size(),
                list.size() - registered);
}

// Declarations that could only misbehave at run time are refused when they are registered: a
// recording that cannot tell a resend would drop every row but the first, or keep duplicates.
TEST_F(PublishedMethods, RefusesDeclarationsThatCannotWork) {
    using namespace module::notation;
    const Bindings columns = {{"CHAVE", Text}, {"SEQ", Int}};
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"recording without identity",
         [&] { module_.row_recording("TestNoIdentity", {.table = "t", .columns = columns}); }},
        {"identity not stored",
         [&] {
             module_.row_recording("TestForeignIdentity",
                                   {.table = "t", .columns = columns, .identity = {"OUTRA"}});
         }},
        {"scalar answering text",
         [&] { module_.scalar("TestTextScalar", {}, ResultType::String, "SELECT 'x'"); }},
    };
    for (const auto& [what, declare] : cases) EXPECT_THROW(declare(), std::logic_error) << what;
    EXPECT_NO_THROW(module_.row_recording(
        "TestIdentity", {.table = "t", .columns = columns, .identity = {"chave", "SEQ"}}));
}

// The comparing proxy replays reads on another database and never a write: every method says
// which it is, and a method whose name says it stores something is never a plain read.
TEST_F(PublishedMethods, EveryMethodStatesWhatItDoesToTheDatabase) {
    using transport::MethodKind;
    for (const auto& name : registry_.names()) {
        const MethodKind kind = registry_.find(name)->kind;
        EXPECT_NE(kind, MethodKind::Unstated) << name << " states no kind";
        for (const std::string_view verb :
             {"GetInsDel", "Grava", "Set", "GetGrava", "GetAtualiza", "Deleta", "Inclui", "Apply",
              "GetCancelar", "Alterar", "Juntar"}) {
            if (name.starts_with(verb)) {
                EXPECT_NE(kind, MethodKind::Read) << name << " is declared a read";
            }
        }
    }
    const std::pair<const char*, MethodKind> cases[] = {
        {"EchoString", MethodKind::Read},                // registered on the transport
        {"UltimoGrupo", MethodKind::Read},               // scalar
        {"GetPrecoCusto", MethodKind::Read},             // query
        {"GetInsDelSecao", MethodKind::Write},           // batch
        {"GetGravaVendasCabecalho", MethodKind::Write},  // recording
        {"GetGenerico", MethodKind::Write},              // the caller's own statement
        {"GetFichaKardex", MethodKind::ReadWorkTable},
        {"RelDemoCmpVdaFor", MethodKind::ReadWorkTable},
    };
    for (const auto& [name, kind] : cases) {
        const auto* m = registry_.find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(transport::to_string(m->kind), transport::to_string(kind)) << name;
    }
}

}  // namespace
}  // namespace quorvi::test
