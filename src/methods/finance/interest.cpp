#include "methods/finance/interest.h"

#include "module/db/error.h"

namespace quorvi::methods::finance {
namespace {

using namespace module::notation;

__extension__ typedef __int128 Wide;

// Open receivables of customers that bear interest. A base date that is missing (null or the
// clients' zero date) counts as the due date, which is what sale recording writes; `Days` is
// null when the due date is missing too. Amounts come as whole thousandths.
constexpr const char* kSelection =
    "SELECT R.CONTROLE, CAST(ROUND(R.SALDO * 1000) AS SIGNED) AS SALDO, "
    "CAST(ROUND(COALESCE(R.JURRET, 0) * 1000) AS SIGNED) AS JURRET, "
    "DATEDIFF(:tData, COALESCE(NULLIF(R.DTBASE, '1899-12-30'), "
    "NULLIF(R.DTVENC, '1899-12-30'))) AS Days, "
    "COALESCE(NULLIF(R.DTBASE, '1899-12-30') <> R.DTVENC, 0) AS OwnBase "
    "FROM receber R JOIN cliente C ON C.CODICLI = R.CODCLI "
    "WHERE COALESCE(C.TEMJURO, '') <> 'N' AND COALESCE(R.FLAGJUR, '') <> 'N' "
    "AND R.SALDO > 0 AND COALESCE(R.TIPOBAIXA, '') <> 'T' AND COALESCE(R.CANCEL, '') <> 'S'";

constexpr const char* kWriteInterest =
    "UPDATE receber SET JUROS = :JUROS, VRCORRIGIDO = :VRCORRIGIDO, QTDIAATRA = :QTDIAATRA "
    "WHERE CONTROLE = :CONTROLE";

// num / den rounded to the nearest whole number, ties to even (den > 0).
Wide round_even(Wide num, Wide den) {
    Wide q = num / den;
    Wide r = num % den;
    if (r < 0) {
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && q % 2 != 0)) ++q;
    return q;
}

// num / den rounded to the nearest whole number, halves away from zero, as a decimal column
// rounds what it stores.
Wide round_half_up(Wide num, Wide den) {
    const bool negative = num < 0;
    const Wide magnitude = negative ? -num : num;
    const Wide q = (2 * magnitude + den) / (2 * den);
    return negative ? -q : q;
}

db::Decimal thousandths(Wide v) {
    const bool negative = v < 0;
    const auto magnitude = static_cast<std::uint64_t>(negative ? -v : v);
    std::string fraction = std::to_string(magnitude % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 1000);
    text += '.';
    text += fraction;
    return {text};
}

void calculate(Call& c) {
    const auto& a = c.args();
    const std::string by = a.text("Selecao");
    const char* period = by == "V"   ? "R.DTVENC"
                         : by == "P" ? "R.DTPGTO"
                         : by == "L" ? "R.DATALANC"
                                     : nullptr;
    if (period == nullptr) throw db::Error("Selecao '" + by + "' names no date: use V, P or L");
    std::string sql = kSelection;
    sql += std::string(" AND ") + period + " BETWEEN :tDataI AND :tDataF";
    if (!a.text("Tipo").empty()) sql += " AND R.CODTIPO = :Tipo";
    db::Params p = c.params();
    const std::string number = module::trimmed(a.text("Numero"));
    if (!number.empty()) {
        sql += " AND R.NUMDOC = :Numero";
        p.set("Numero", number);
    }
    if (a.integer("iCodCli") > 0) sql += " AND R.CODCLI = :iCodCli";
    if (a.integer("iCodLoja") > 0) sql += " AND R.CODEMP = :iCodLoja";
    const auto rows = c.db().fetch_all(sql, p);

    const auto when = a.date_time("tData");
    const std::int64_t taxa = a.currency("Taxa").scaled;
    const std::int64_t grace = a.integer("Carencia");
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        if (when.hour != 0 || when.minute != 0 || when.second != 0)
            throw db::Error("tData has a time of day: interest is counted in whole days");
        const std::int64_t saldo = rows.at(r, "SALDO").int64_or(0);
        Wide interest = 0;
        std::int64_t days = 0;
        if (!rows.at(r, "Days").is_null()) {
            days = rows.at(r, "Days").int64_or(0);
            const bool due = rows.at(r, "OwnBase").int64_or(0) != 0 ? days >= 1 : days > grace;
            const std::int64_t rate = daily_rate(taxa, rows.at(r, "JURRET").int64_or(0));
            // d x rate (ten-thousandths of a percent) x balance / 100 / 10000, in thousandths.
            if (due) interest = round_half_up(Wide(days) * rate * saldo, Wide(1000000));
        }
        c.db().execute(kWriteInterest, {{"JUROS", thousandths(interest)},
                                        {"VRCORRIGIDO", thousandths(interest + saldo)},
                                        {"QTDIAATRA", days},
                                        {"CONTROLE", rows.at(r, "CONTROLE")}});
    }
}

}  // namespace

std::int64_t daily_rate(std::int64_t taxa, std::int64_t jurret) {
    if (jurret <= 0) return static_cast<std::int64_t>(round_even(taxa, 30));
    // (Taxa - Taxa x JURRET / 100) / 30, with JURRET in thousandths of a percent.
    return static_cast<std::int64_t>(round_even(Wide(taxa) * (100000 - jurret), Wide(100000) * 30));
}

void register_interest(module::Module& m) {
    // Multa is part of the signature; no fine is charged.
    m.method("CalcularJuros", MethodKind::Write,
             {{"tDataI", ParamType::DateTime},
              {"tDataF", ParamType::DateTime},
              {"tData", ParamType::DateTime},
              {"Tipo", ParamType::String},
              {"Selecao", ParamType::String},
              {"Numero", ParamType::String},
              {"iCodLoja", ParamType::Integer},
              {"iCodCli", ParamType::Integer},
              {"Carencia", ParamType::Integer},
              {"Taxa", ParamType::Currency},
              {"Multa", ParamType::Currency}},
             ResultType::None, [](Call& c) -> Result {
                 calculate(c);
                 return module::NoResult{};
             });
}

}  // namespace quorvi::methods::finance
