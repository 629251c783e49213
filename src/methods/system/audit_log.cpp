#include "methods/system/audit_log.h"

namespace quorvi::methods::system {
namespace {

using namespace module::notation;

// The clients' own entries; the server stamps the date and time.
constexpr const char* kInsertEntry =
    "INSERT INTO logpac (DATALOG, HORALOG, TIPOLOG, DESCLOG, TIPOTIT, NUMETIT, SEQUTIT, TIPOOPE, "
    "NOMECLI, NOMEMODULO, IPCOMPUTADOR, CODIUSU) VALUES (:hoje, :hora, :TipoLog, :DescLog, "
    ":TipoTit, :NumeroTitulo, :Ordem, :TipoOpe, :NomeCli, :NomeModulo, :ipComputador, "
    ":idUsuario)";

}  // namespace

void register_audit_log(module::Module& m) {
    m.method("IncluirAuditoria", MethodKind::Write,
             {{"TipoLog", ParamType::String},
              {"DescLog", ParamType::String},
              {"TipoTit", ParamType::String},
              {"TipoOpe", ParamType::String},
              {"NomeCli", ParamType::String},
              {"NomeModulo", ParamType::String},
              {"ipComputador", ParamType::String},
              {"NumeroTitulo", ParamType::Integer},
              {"Ordem", ParamType::Integer},
              {"idUsuario", ParamType::Integer}},
             ResultType::None, [](Call& c) -> Result {
                 c.forget_search();  // it inserts on the work query
                 db::Params p = c.params();
                 p.set("hoje", c.today()).set("hora", c.time_of_day());
                 c.db().execute(kInsertEntry, p);
                 return module::NoResult{};
             });

    m.batch("GetInsLogPac", {.table = "logpac",
                             .columns = {{"DATALOG", DateTime},
                                         {"HORALOG", Time},
                                         {"TIPOLOG", Text},
                                         {"DESCLOG", Bytes},
                                         {"TIPOTIT", Text},
                                         {"NUMETIT", Int},
                                         {"SEQUTIT", Int},
                                         {"TIPOOPE", Text},
                                         {"CONTANT", Text},
                                         {"CONTATU", Text},
                                         {"NOMECLI", Text},
                                         {"CODIUSU", Int},
                                         {"CODEMP", Int},
                                         {"CODCAI", Int},
                                         {"SEQCAI", Int},
                                         {"NOMEMODULO", Text},
                                         {"NOMECOMPUTADOR", Text},
                                         {"IPCOMPUTADOR", Text},
                                         {"NOMEENTIDADEORIGEM", Text}},
                             .codes = "I"});
}

}  // namespace quorvi::methods::system
