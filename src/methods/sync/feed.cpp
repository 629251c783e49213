#include "methods/sync/feed.h"

#include <algorithm>
#include <stdexcept>

#include "module/wire_values.h"

namespace quorvi::methods::sync {
namespace {

using namespace module::notation;

// These names are both the published parameters and the SQL placeholders, so the text of a
// condition and its binding must use the same one.
constexpr const char* kSince = "DataHoraSinc";
constexpr const char* kFrom = "DataInicial";
constexpr const char* kTo = "DataFinal";

bool takes(const Feed& f, std::string_view param) {
    return std::any_of(f.params.begin(), f.params.end(),
                       [&](const Param& p) { return p.name == param; });
}

// idFilial wins if a feed takes both; null means the feed is not limited to a branch.
const char* branch_param(const Feed& f) {
    for (const char* p : {"idFilial", "idGrupo"}) {
        if (takes(f, p)) return p;
    }
    return nullptr;
}

// Meaningful only for the row choices uses_key accepts.
const char* key_param(Rows rows) {
    return rows == Rows::KeyOrDates ? "idCliente" : "idProduto";
}

bool uses_key(Rows rows) {
    return rows == Rows::KeyOrDates || rows == Rows::KeyDatesOrAll || rows == Rows::KeyOrAll;
}

bool uses_dates(Rows rows) {
    return rows == Rows::Dates || rows == Rows::KeyOrDates || rows == Rows::KeyDatesOrAll;
}

// A mistake in a declaration throws here, at registration, and not at a client's first call.
void check(const Feed& f) {
    const auto fail = [&](const std::string& why) {
        throw std::logic_error("the feed " + f.name + " " + why);
    };
    if (f.source == nullptr) fail("has no source");
    const Source& s = *f.source;
    // Tested whatever the row choice, since build adds the branch condition to any feed that takes
    // one.
    if (branch_param(f) && s.branch.empty()) fail("takes a branch its source does not name");
    if (f.rows == Rows::ChangedSince && !takes(f, kSince)) fail("needs DataHoraSinc");
    if (uses_dates(f.rows) && (!takes(f, kFrom) || !takes(f, kTo) || s.dates.empty()))
        fail("needs DataInicial, DataFinal and a date column");
    if (uses_key(f.rows) && (!takes(f, key_param(f.rows)) || s.key.empty()))
        fail(std::string("needs ") + key_param(f.rows) + " and a key column");
}

// The last day a DATE column holds.
constexpr db::Date kLastDay = {9999, 12, 31};

void add_dates(const Source& s, const Arguments& a, QueryBuilder& q,
               std::vector<std::string>& where) {
    where.push_back(s.dates + " >= :" + kFrom);
    q.bind(kFrom, module::to_db_date(a.date_time(kFrom)));
    const db::Date to = module::to_db_date(a.date_time(kTo));
    // A range up to the last day is open-ended: its day after would be null and match nothing.
    if (to >= kLastDay) return;
    // "< the day after" takes the whole last day, whether the column holds dates or times.
    where.push_back(s.dates + " < :" + kTo + " + INTERVAL 1 DAY");
    q.bind(kTo, to);
}

void add_key(const Source& s, const Arguments& a, Rows rows, QueryBuilder& q,
             std::vector<std::string>& where) {
    const char* param = key_param(rows);
    where.push_back(s.key + " = :" + param);
    q.bind(param, a.integer(param));
}

// Whether the feed's answer is complete even from a copy that lags behind the writer: a copy
// answers the state of a moment, which the next pull brings up to date. Not so for rows changed
// since the caller's mark, which moves to the time of the pull, nor for a date range that has
// not ended, whose newest rows a copy may not hold yet.
bool may_lag(const Feed& f, const Arguments& a, const Call& call) {
    const auto ended = [&] { return module::to_db_date(a.date_time(kTo)) < call.today(); };
    switch (f.rows) {
        case Rows::Every:
        case Rows::Flagged:
        case Rows::KeyOrAll:
            return true;
        case Rows::ChangedSince:
            return false;
        case Rows::Dates:
            return ended();
        case Rows::KeyOrDates:
            return a.integer(key_param(f.rows)) > 0 || ended();
        case Rows::KeyDatesOrAll:
            return a.integer(key_param(f.rows)) != 0 || ended();
    }
    return false;
}

// Conditions are collected first and written afterwards, because only then is it known which one
// comes first and needs WHERE.
void build(const Feed& f, QueryBuilder& q, const Arguments& a) {
    const Source& s = *f.source;
    std::vector<std::string> where;
    if (!s.where.empty()) where.push_back(s.where);
    if (const char* b = branch_param(f)) {
        where.push_back(s.branch + " = :" + b);
        q.bind(b, a.integer(b));
    }
    // Read only for choices that take a key, as other feeds may not have the parameter.
    const std::int32_t key = uses_key(f.rows) ? a.integer(key_param(f.rows)) : 0;
    switch (f.rows) {
        case Rows::Every:
            break;
        case Rows::ChangedSince:
            where.push_back(s.changed + " >= :" + kSince);
            q.bind(kSince, module::to_db_date_time(a.date_time(kSince)));
            break;
        case Rows::Flagged:
            where.push_back(s.flagged + " = 'S'");
            break;
        case Rows::Dates:
            add_dates(s, a, q, where);
            break;
        case Rows::KeyOrDates:
            if (key > 0) {
                add_key(s, a, f.rows, q, where);
            } else {
                add_dates(s, a, q, where);
            }
            break;
        // A negative key matches neither branch and so adds no condition: 7 reads product 7, 0
        // reads the date range, -1 reads everything.
        case Rows::KeyDatesOrAll:
            if (key > 0) {
                add_key(s, a, f.rows, q, where);
            } else if (key == 0) {
                add_dates(s, a, q, where);
            }
            break;
        case Rows::KeyOrAll:
            if (key > 0) add_key(s, a, f.rows, q, where);
            break;
    }
    q.sql(s.select);
    // With idFilial given and idProduto 0, GetImpEstoque gets WHERE on the branch, then AND on the
    // date range. With no conditions the loop writes nothing.
    for (std::size_t i = 0; i < where.size(); ++i) q.sql((i == 0 ? "WHERE " : "AND ") + where[i]);
    if (!f.order.empty()) q.sql("ORDER BY " + f.order);
    if (!s.secrets.empty()) q.secrets(s.secrets);
}

}  // namespace

void register_feeds(module::Module& m, std::span<const Feed> feeds) {
    for (const Feed& f : feeds) {
        check(f);
        m.queries(f.name, f.params, [f](Call& call) {
            if (may_lag(f, call.args(), call)) call.read_may_lag();
            QueryBuilder q;
            build(f, q, call.args());
            std::vector<Query> queries;
            queries.push_back(q.take());
            return queries;
        });
    }
}

}  // namespace quorvi::methods::sync
