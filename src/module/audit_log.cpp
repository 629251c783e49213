#include "audit_log.h"

#include "server_clock.h"

namespace quorvi::module {
namespace {

using db::BindingType;

}  // namespace

void register_audit_log(Module& m) {
    m.method("IncluirAuditoria",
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
             ResultType::None, [](Call& c) -> transport::Result {
                 const auto& a = c.args();
                 const db::DateTime now = local_date_time(c.now());
                 c.db().execute(
                     "INSERT INTO logpac (DATALOG, HORALOG, TIPOLOG, DESCLOG, TIPOTIT, NUMETIT, "
                     "SEQUTIT, TIPOOPE, NOMECLI, NOMEMODULO, IPCOMPUTADOR, CODIUSU) VALUES "
                     "(:DATALOG, :HORALOG, :TIPOLOG, :DESCLOG, :TIPOTIT, :NUMETIT, :SEQUTIT, "
                     ":TIPOOPE, :NOMECLI, :NOMEMODULO, :IPCOMPUTADOR, :CODIUSU)",
                     {{"DATALOG", now.date},
                      {"HORALOG", db::Time{false, now.hour, now.minute, now.second, 0}},
                      {"TIPOLOG", a.text("TipoLog")},
                      {"DESCLOG", a.text("DescLog")},
                      {"TIPOTIT", a.text("TipoTit")},
                      {"NUMETIT", a.integer("NumeroTitulo")},
                      {"SEQUTIT", a.integer("Ordem")},
                      {"TIPOOPE", a.text("TipoOpe")},
                      {"NOMECLI", a.text("NomeCli")},
                      {"NOMEMODULO", a.text("NomeModulo")},
                      {"IPCOMPUTADOR", a.text("ipComputador")},
                      {"CODIUSU", a.integer("idUsuario")}});
                 return transport::NoResult{};
             });

    m.batch("GetInsLogPac", {.table = "logpac",
                             .columns = {{"DATALOG", BindingType::DateTime},
                                         {"HORALOG", BindingType::Time},
                                         {"TIPOLOG", BindingType::Text},
                                         {"DESCLOG", BindingType::Bytes},
                                         {"TIPOTIT", BindingType::Text},
                                         {"NUMETIT", BindingType::Integer},
                                         {"SEQUTIT", BindingType::Integer},
                                         {"TIPOOPE", BindingType::Text},
                                         {"CONTANT", BindingType::Text},
                                         {"CONTATU", BindingType::Text},
                                         {"NOMECLI", BindingType::Text},
                                         {"CODIUSU", BindingType::Integer},
                                         {"CODEMP", BindingType::Integer},
                                         {"CODCAI", BindingType::Integer},
                                         {"SEQCAI", BindingType::Integer},
                                         {"NOMEMODULO", BindingType::Text},
                                         {"NOMECOMPUTADOR", BindingType::Text},
                                         {"IPCOMPUTADOR", BindingType::Text},
                                         {"NOMEENTIDADEORIGEM", BindingType::Text}},
                             .codes = "I"});
}

}  // namespace quorvi::module
