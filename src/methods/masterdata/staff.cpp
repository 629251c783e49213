#include "staff.h"

#include "columns.h"
#include "db/batch.h"
#include "db/error.h"
#include "read_helpers.h"
#include "server_clock.h"

namespace quorvi::methods::masterdata {
namespace {

using db::BindingType;
using module::Binding;
using module::Call;
using module::ParamType;
using module::Query;
using module::QueryBuilder;

const std::vector<std::string> kSellerSecrets = {"SENHA"};

void register_sellers(module::Module& m) {
    m.queries("getVendedor",
              {{"id", ParamType::String},
               {"Ven", ParamType::String},
               {"Nome", ParamType::String},
               {"cpf", ParamType::String},
               {"campos", ParamType::String}},
              [](Call& c) {
                  const auto& a = c.args();
                  QueryBuilder q;
                  q.sql("SELECT " + c.catalogue().column_list(c.db(), "vendedor", a.text("campos")))
                      .sql("FROM vendedor WHERE CODVEN > 0")
                      .secrets(kSellerSecrets);
                  if (!a.text("id").empty()) q.sql("AND CODVEN = :id", "id", a.text("id"));
                  if (!a.text("Ven").empty())
                      q.sql("AND VENDEDOR LIKE :Ven", "Ven", containing(a.text("Ven")));
                  if (!a.text("Nome").empty())
                      q.sql("AND NOME LIKE :Nome", "Nome", containing(a.text("Nome")));
                  if (!a.text("cpf").empty())
                      q.sql("AND CPF LIKE :cpf", "cpf", containing(a.text("cpf")));
                  q.sql("ORDER BY CODVEN");
                  return std::vector<Query>{q.take()};
              });

    m.batch(
        "GetInsDelVendedor",
        {.table = "vendedor",
         .key = {"CODVEN"},
         .columns = Columns()
                        .add(BindingType::Integer, "CODVEN")
                        .add(BindingType::Text, "VENDEDOR NOME")
                        .add(BindingType::Float, "TAXAVI TAXAPR TAXACC TAXACD DESCMAX DESCMAX_GER")
                        .add(BindingType::Integer, "CODFUN")
                        .add(BindingType::Float, "VLRARR")
                        .add(BindingType::Integer, "IDEMPRESA")
                        .add(BindingType::Text, "CPF SENHA")
                        .take(),
         .secrets = kSellerSecrets});
}

void register_people(module::Module& m) {
    m.batch("GetInsDelFuncionarios",
            {.table = "funcionarios",
             .key = {"CODIGO"},
             .columns = Columns()
                            .add(BindingType::Integer, "CODIGO")
                            .add(BindingType::Text, "CPF NOME FUNCAO")
                            .add(BindingType::Date, "DTADMICAO")
                            .add(BindingType::Float, "SALARIO COMSS ComisVlr")
                            .add(BindingType::Text, "AGENCIA CONTACO BANCO FLAGAT")
                            .add(BindingType::Integer, "QTDDEP QTDFLT")
                            .add(BindingType::Text, "CALCULO FALTA MOTORISTA")
                            .add(BindingType::Float, "SALCONT")
                            .add(BindingType::Text,
                                 "TPOCOB FRMPAG APELIDO ENDERECO BAIRRO CIDADE CEP FONE01 FONE02")
                            .add(BindingType::Integer, "TIPOFUNC")
                            .take(),
             .computed_key = "CODIGO"});

    m.batch("GetInsDelPrescritor",
            {.table = "prescritor",
             .key = {"CODIGO"},
             .columns = Columns()
                            .add(BindingType::Integer, "CODIGO")
                            .add(BindingType::Text, "NOMEPR CONSEL CONSUF NREGISTRO RMS_REGISTRO")
                            .add(BindingType::Date, "DTEMISSAO DATA_ALTER")
                            .take()});

    // The database numbers new buyers.
    m.batch("GetInsDelComprador",
            {.table = "comprador",
             .key = {"ID"},
             .columns = Columns()
                            .add(BindingType::Text,
                                 "NOME TIPO_DOC DOCUMENTO RG_OE RG_UF ENDERECO NUMERO BAIRRO "
                                 "CIDADE CIDADE_UF TELEFONE SEXO")
                            .add(BindingType::Date, "NASCIMENTO")
                            .take()});
}

db::Params params_of(const std::vector<Binding>& bindings, std::vector<db::Value> values) {
    db::Params p;
    for (std::size_t i = 0; i < bindings.size(); ++i) p.set(bindings[i].column, values[i]);
    return p;
}

// Clocking in ("I") and out ("A") take the server's clock; an entry is found by its date,
// period, employee and sequence, and deleted only when its times match too.
void record_time_clock(Call& c) {
    const auto& ds = module::single_dataset(c, "ds");
    const std::string tipo = c.args().text("Tipo");
    if (ds.row_count() == 0) return;
    const db::DateTime now = module::local_date_time(c.now());
    const db::Time time_of_day{false, now.hour, now.minute, now.second, 0};
    const Binding date{"DATA", BindingType::Date}, period{"TURNO", BindingType::Text},
        employee{"ID_FUNCIONARIO", BindingType::Integer}, seq{"SEQ", BindingType::Integer},
        in{"ENTRADA", BindingType::Time}, out{"SAIDA", BindingType::Time};

    if (tipo == "I") {
        const std::vector<Binding> received = {out, period, employee, seq};
        std::vector<std::vector<db::Value>> rows;
        for (std::size_t r = 0; r < ds.row_count(); ++r) {
            auto values = module::bound_values(ds, r, received);
            values.insert(values.begin(), {db::Value{now.date}, db::Value{time_of_day}});
            rows.push_back(std::move(values));
        }
        static const std::vector<std::string> columns = {"DATA",  "ENTRADA",        "SAIDA",
                                                         "TURNO", "ID_FUNCIONARIO", "SEQ"};
        db::insert_rows(c.db(), "ponto", columns, rows);
        return;
    }
    std::string sql;
    std::vector<Binding> received;
    if (tipo == "A") {
        sql =
            "UPDATE ponto SET ENTRADA = :ENTRADA, SAIDA = :now WHERE DATA = :DATA AND "
            "TURNO = :TURNO AND ID_FUNCIONARIO = :ID_FUNCIONARIO AND SEQ = :SEQ";
        received = {in, date, period, employee, seq};
    } else if (tipo == "D") {
        sql =
            "DELETE FROM ponto WHERE DATA = :DATA AND TURNO = :TURNO AND "
            "ID_FUNCIONARIO = :ID_FUNCIONARIO AND ENTRADA = :ENTRADA AND SAIDA = :SAIDA AND "
            "SEQ = :SEQ";
        received = {date, period, employee, in, out, seq};
    } else {
        throw db::Error("Operation '" + tipo + "' has no statement for ponto: nothing to execute");
    }
    std::vector<db::Params> rows;
    for (std::size_t r = 0; r < ds.row_count(); ++r) {
        auto p = params_of(received, module::bound_values(ds, r, received));
        if (tipo == "A") p.set("now", time_of_day);
        rows.push_back(std::move(p));
    }
    db::execute_each(c.db(), sql, rows);
}

}  // namespace

void register_staff(module::Module& m) {
    register_sellers(m);
    register_people(m);
    m.recording("GetInsDelPonto", {{"Tipo", ParamType::String}, {"ds", ParamType::DataSets}},
                record_time_clock);
}

}  // namespace quorvi::methods::masterdata
