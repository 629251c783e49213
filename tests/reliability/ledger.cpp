#include "ledger.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "module/db/connection.h"
#include "sale_plan.h"

namespace quorvi::reliability {
namespace {

// Limits a statement to the rows of one run. The prefix is compared literally, whereas LIKE would
// treat `%` or `_` in it as wildcards.
constexpr const char* kOfRun = "LEFT(CHAVE, :n) = :prefix";

const char* const kSaleTables[] = {"venda", "vendasprod", "vendasparc", "receber"};

constexpr const char* kProductOwner = "SELECT DESCRICAO FROM produto WHERE CODI = :CODI LIMIT 1";
constexpr const char* kInsertProduct = "INSERT INTO produto (CODI, DESCRICAO) VALUES (:CODI, :d)";
// An existing row is overwritten with the start balance, not added to, so a repeated prepare()
// gives the same state. This relies on a unique key that covers product, store and location.
constexpr const char* kSetBalance =
    "INSERT INTO estoque (ID_PRODUTO, ID_CODFIL, ID_CODLOC, QNTPRD) VALUES (:p, :f, :l, :q) "
    "ON DUPLICATE KEY UPDATE QNTPRD = VALUES(QNTPRD)";
constexpr const char* kSetLotBalance =
    "INSERT INTO controlados (CODPRD, CODFIL, CODLOC, LOTEME, SALDOP) VALUES (:p, :f, :l, :lot, "
    ":q) ON DUPLICATE KEY UPDATE SALDOP = VALUES(SALDOP)";
// The payment forms and the customer the sales name; nothing is changed where they exist.
constexpr const char* kForm =
    "INSERT INTO prazo (CODI, SIGLA, DESCRICAO, TPVENC) SELECT COALESCE(MAX(CODI), 0) + 1, "
    ":sigla, :d, :tp FROM prazo HAVING SUM(SIGLA = :sigla) = 0 OR COUNT(*) = 0";
// IGNORE leaves a customer who already has this code untouched.
constexpr const char* kCustomerRow =
    "INSERT IGNORE INTO cliente (CODICLI, TIPO, NOME) VALUES (:c, 'Física', 'CLIENTE DE CARGA')";

std::string product_name(const std::string& tag) {
    return "CARGA " + tag;
}

// LEFT counts characters and size() counts bytes, so the two agree as long as the prefix is plain
// ASCII.
db::Params run_params(const std::string& tag) {
    const std::string prefix = key_prefix(tag);
    return {{"n", static_cast<std::int64_t>(prefix.size())}, {"prefix", prefix}};
}

// A value that holds no number becomes NaN. As no comparison with NaN is true, same() then reports
// a difference instead of taking the value for 0.
double number(const db::Value& v) {
    if (const auto* d = v.get_if<db::Decimal>()) return std::stod(d->text);
    return v.double_or(NAN);
}

// Absorbs the rounding of sums of doubles: 1.00004 equals 1, while 1.0001, a difference in the
// fourth decimal, does not.
bool same(double a, double b) {
    return std::fabs(a - b) < 0.00005;
}

using SaleKey = std::pair<std::string, std::int64_t>;

std::string name_of(const SaleKey& k) {
    return k.first + "/" + std::to_string(k.second);
}

}  // namespace

void prepare(const db::ConnectionSettings& settings, const std::string& tag) {
    db::Connection c(settings);
    const int base = first_product(tag);
    for (int p = base; p < base + kProducts; ++p) {
        // All products are claimed before a sale is deleted or a balance set. If one carries
        // another name, the range belongs to someone else, and going on would overwrite their
        // stock.
        const db::Value owner = c.scalar(kProductOwner, {{"CODI", p}});
        if (owner.is_null()) {
            c.execute(kInsertProduct, {{"CODI", p}, {"d", product_name(tag)}});
        } else if (owner.text_or_empty() != product_name(tag)) {
            throw std::runtime_error("product " + std::to_string(p) + " belongs to \"" +
                                     owner.text_or_empty() + "\": choose another tag");
        }
    }
    // The old sales and the balances change together: a start balance beside sales left from an
    // earlier run would make check() report wrong stock.
    db::Transaction tx(c);
    for (const char* t : kSaleTables)
        c.execute(std::string("DELETE FROM ") + t + " WHERE " + kOfRun, run_params(tag));
    for (int p = base; p < base + kProducts; ++p) {
        const db::Params where = {{"p", p}, {"f", kStore}, {"l", kLocation}, {"q", kStartBalance}};
        c.execute(kSetBalance, where);
        // The lot row takes the same product, place and quantity as the stock row and adds the
        // lot, so both balances start equal.
        db::Params lot = where;
        lot.set("lot", lot_of(tag));
        c.execute(kSetLotBalance, lot);
    }
    // The insert selects from the whole table as one group: with a highest CODI of 7 the new form
    // gets 8, and HAVING drops the row when the SIGLA exists. On an empty table the SUM is NULL,
    // so COUNT(*) = 0 lets the row through, with code 1.
    c.execute(kForm, {{"sigla", "DN"}, {"d", "DINHEIRO"}, {"tp", "V"}});
    c.execute(kForm, {{"sigla", "CH"}, {"d", "CHEQUE"}, {"tp", "P"}});
    c.execute(kCustomerRow, {{"c", kCustomer}});
    tx.commit();
}

// Sale 17 of terminal 3 is written as `3 17`, or as `- 3 17` when it was given up. A file that
// could not be opened leaves the stream failed, so the test after the loop catches that too.
void write_sent(const std::filesystem::path& file, const std::vector<SentSale>& sales) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& s : sales)
        out << (s.abandoned ? "- " : "") << s.terminal << ' ' << s.number << '\n';
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<SentSale> read_sent(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<SentSale> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream words(line);
        SentSale s;
        if (line.starts_with("- ")) {
            s.abandoned = true;
            // Steps over the dash and its blank, which would otherwise be read as the terminal.
            words.ignore(2);
        }
        if (!(words >> s.terminal >> s.number))
            throw std::runtime_error("unreadable line in " + file.string() + ": " + line);
        out.push_back(s);
    }
    return out;
}

CheckFigures check(const db::ConnectionSettings& settings, const std::string& tag,
                   const std::vector<SentSale>& sent) {
    db::Connection c(settings);
    const db::Params of_run = run_params(tag);
    CheckFigures f;
    auto mismatch = [&](std::string what) { f.mismatches.push_back(std::move(what)); };

    std::map<SaleKey, int> headers;
    for (const auto& r :
         c.fetch_all(std::string("SELECT CHAVE, COD_VENDA, COUNT(*) FROM venda WHERE ") + kOfRun +
                         " GROUP BY CHAVE, COD_VENDA",
                     of_run)
             .rows) {
        // The rows are grouped by key, so a sale stored twice shows up as a count of 2, and
        // `stored_sales` counts both rows.
        headers[{r[0].text_or_empty(), r[1].int64_or(0)}] = static_cast<int>(r[2].int64_or(0));
        f.stored_sales += static_cast<std::size_t>(r[2].int64_or(0));
    }
    struct StoredItem {
        int product = 0;
        double quantity = 0;
        bool cancelled = false;
        bool in_lot = false;
    };
    // Each sequence number holds a list, not a single row, so that an item stored twice remains
    // visible. The payments and receivables below are kept the same way.
    std::map<SaleKey, std::map<int, std::vector<StoredItem>>> items;
    for (const auto& r : c.fetch_all(std::string("SELECT CHAVE, COD_VENDA, SEQITEM, CODI, "
                                                 "QUANTIDADE, CANCELADO, LOTE FROM vendasprod "
                                                 "WHERE ") +
                                         kOfRun,
                                     of_run)
                             .rows) {
        items[{r[0].text_or_empty(), r[1].int64_or(0)}][static_cast<int>(r[2].int64_or(0))]
            .push_back({static_cast<int>(r[3].int64_or(0)), number(r[4]),
                        r[5].text_or_empty() == "S", r[6].text_or_empty() == lot_of(tag)});
        ++f.stored_items;
    }
    std::map<SaleKey, std::map<int, std::vector<double>>> payments, receivables;
    for (const auto& r : c.fetch_all(std::string("SELECT CHAVE, COD_VENDA, SEQPARC, VLRPARC "
                                                 "FROM vendasparc WHERE ") +
                                         kOfRun,
                                     of_run)
                             .rows) {
        payments[{r[0].text_or_empty(), r[1].int64_or(0)}][static_cast<int>(r[2].int64_or(0))]
            .push_back(number(r[3]));
        ++f.stored_payments;
    }
    for (const auto& r : c.fetch_all(std::string("SELECT CHAVE, COD_VENDA, SEQDOC, VRPREV "
                                                 "FROM receber WHERE ") +
                                         kOfRun,
                                     of_run)
                             .rows) {
        receivables[{r[0].text_or_empty(), r[1].int64_or(0)}][static_cast<int>(r[2].int64_or(0))]
            .push_back(number(r[3]));
        ++f.stored_receivables;
    }

    // Every sale the terminals finished is stored once, whole, as sent.
    std::set<SaleKey> known;
    for (const auto& s : sent) {
        const PlannedSale plan = plan_sale(tag, s.terminal, s.number);
        const SaleKey key{plan.chave, plan.number};
        // The key is entered before the abandoned sales are skipped: what such a sale left behind
        // is then not taken for one that was never sent.
        if (!known.insert(key).second) mismatch(name_of(key) + ": listed twice as sent");
        // A sale given up may be stored in part or not at all, so it is not held against the plan.
        // Its rows still take part in the receivable and balance checks below.
        if (s.abandoned) {
            ++f.abandoned;
            continue;
        }
        ++f.acknowledged;
        // Looking up a missing key adds it with 0. That reports the lost sale here, and it is why
        // the later pass over the headers asks for n > 0.
        if (headers[key] != 1)
            mismatch(name_of(key) + ": " + std::to_string(headers[key]) + " headers");
        auto& stored_items = items[key];
        // The size has to be compared before the loop, since looking up a missing sequence number
        // there adds an empty list and would make the count look right. An item outside the plan
        // is found by this count, a missing one also by its empty list.
        if (stored_items.size() != plan.items.size())
            mismatch(name_of(key) + ": " + std::to_string(stored_items.size()) + " of " +
                     std::to_string(plan.items.size()) + " items");
        for (const auto& it : plan.items) {
            const auto& rows = stored_items[it.seq];
            if (rows.size() != 1) {
                mismatch(name_of(key) + " item " + std::to_string(it.seq) + ": stored " +
                         std::to_string(rows.size()) + " times");
            } else if (rows[0].product != it.product ||
                       !same(rows[0].quantity, std::stod(it.quantity)) ||
                       rows[0].cancelled != it.cancelled || rows[0].in_lot != it.controlled) {
                mismatch(name_of(key) + " item " + std::to_string(it.seq) + ": not as sent");
            }
        }
        auto& stored_payments = payments[key];
        // Compared before the lookups for the same reason as the items.
        if (stored_payments.size() != plan.payments.size())
            mismatch(name_of(key) + ": " + std::to_string(stored_payments.size()) + " of " +
                     std::to_string(plan.payments.size()) + " payments");
        for (const auto& p : plan.payments) {
            const auto& rows = stored_payments[p.seq];
            if (rows.size() != 1 || !same(rows[0], std::stod(p.value)))
                mismatch(name_of(key) + " payment " + std::to_string(p.seq) + ": stored " +
                         std::to_string(rows.size()) + " times or not as sent");
        }
    }
    // Nothing stored that no terminal sent.
    for (const auto& [key, n] : headers)
        if (n > 0 && !known.contains(key)) mismatch(name_of(key) + ": stored, never sent");
    // Every stored payment has its one receivable, also in a sale given up half-way: a
    // payment and its receivable are one unit.
    for (const auto& [key, by_seq] : payments) {
        if (!known.contains(key)) mismatch(name_of(key) + ": payments of a sale never sent");
        for (const auto& [seq, rows] : by_seq) {
            // The lookup can add an empty list to `receivables`, which the reverse pass below
            // skips.
            const auto& recv = receivables[key][seq];
            // The sizes are compared first, so when the values are reached a receivable at [0]
            // means there is a payment at [0] too.
            if (recv.size() != rows.size() || (!recv.empty() && !same(recv[0], rows[0])))
                mismatch(name_of(key) + " payment " + std::to_string(seq) + ": " +
                         std::to_string(recv.size()) + " receivables");
        }
    }
    // The reverse direction: a receivable whose payment is missing from `payments` would not be
    // met in the loop above.
    for (const auto& [key, by_seq] : receivables)
        for (const auto& [seq, rows] : by_seq)
            if (!rows.empty() && payments[key][seq].empty())
                mismatch(name_of(key) + " receivable " + std::to_string(seq) + ": no payment");
    for (const auto& [key, by_seq] : items)
        if (!by_seq.empty() && !known.contains(key))
            mismatch(name_of(key) + ": items of a sale never sent");

    // Every balance is its start minus the stored items that were not cancelled.
    std::map<int, double> moved, moved_lot;
    for (const auto& [key, by_seq] : items)
        for (const auto& [seq, rows] : by_seq)
            for (const auto& it : rows) {
                // A cancelled item stays stored but takes nothing from the stock. From a start of
                // 100, items of 2 and 3 with the 3 cancelled must leave 98.
                if (it.cancelled) continue;
                moved[it.product] += it.quantity;
                // A lot item lowers both balances, any other item the stock alone.
                if (it.in_lot) moved_lot[it.product] += it.quantity;
            }
    const int base = first_product(tag);
    // Goes through the whole range, not just the products sold: one without items counts as 0
    // moved and must still have its start balance.
    for (int p = base; p < base + kProducts; ++p) {
        const db::Params where = {{"p", p}, {"f", kStore}, {"l", kLocation}, {"lot", lot_of(tag)}};
        const double balance = number(
            c.scalar("SELECT QNTPRD FROM estoque WHERE ID_PRODUTO = :p AND ID_CODFIL = :f AND "
                     "ID_CODLOC = :l",
                     where));
        if (!same(balance, kStartBalance - moved[p]))
            mismatch("product " + std::to_string(p) + ": balance " + std::to_string(balance) +
                     ", expected " + std::to_string(kStartBalance - moved[p]));
        const double lot = number(c.scalar(
            "SELECT SALDOP FROM controlados WHERE CODPRD = :p AND CODFIL = :f AND CODLOC = :l "
            "AND LOTEME = :lot",
            where));
        if (!same(lot, kStartBalance - moved_lot[p]))
            mismatch("product " + std::to_string(p) + ": lot balance " + std::to_string(lot) +
                     ", expected " + std::to_string(kStartBalance - moved_lot[p]));
    }
    return f;
}

}  // namespace quorvi::reliability
