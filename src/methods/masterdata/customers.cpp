/*
 * Serves the customer methods on table cliente, plus its regions, contacts, images and biometric
 * records. One cliente row can be customer, supplier, student or guardian at once, told apart by
 * flag columns holding "S", which is why lookups filter on flags and the delete check also looks
 * at purchases and payables. register_customers ties each method name to its handler: reads turn
 * the call's arguments into a Query, while hand-written saves execute SQL directly on the call's
 * database. Plain table maintenance is declared as data (table, key, columns) and handed to the
 * module's batch. The constant column lists drive both the SQL text and the values bound to it, so
 * they must stay in step with the table.
 */
#include "methods/masterdata/customers.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/db/batch.h"

namespace quorvi::methods::masterdata {
namespace {

using namespace module::notation;

// Every column the full maintenance writes, grouped by role; the change mark and dates are the
// server's.
// clang-format off
const Bindings kCustomerColumns = {
    {"CPF", Text}, {"TIPO", Text}, {"NOME", Text}, {"APELIDO", Text},
    {"CEP", Text}, {"ENDER", Text}, {"NUMCASA", Text}, {"COMPLEMENTO", Text}, {"BAIRRO", Text},
    {"CIDADE", Text}, {"EST", Text},
    {"FONE1", Text}, {"FONE2", Text}, {"CELULAR", Text}, {"FAX", Text}, {"EMAIL", Text},
    {"SITUACAO", Text}, {"DTCAD", Date}, {"LIMITE", Float},
    {"RG", Text}, {"OE", Text}, {"PAI", Text}, {"MAE", Text},
    {"EMPRESA", Text}, {"END1", Text}, {"CIDADE1", Text}, {"CARGO", Text}, {"SALARIO", Money},
    {"MARGEM", Money}, {"TEMPO", Text},
    {"SALDO", Money}, {"TIPOCLI", Text}, {"MTSITUACAO", Text}, {"OUTRASRENDAS", Money},
    {"ORIGEM", Text},
    {"NMCONJUG", Text}, {"NASCCONJ", Date}, {"CPFCONJ", Text}, {"EMPRESACONJ", Text},
    {"FUNCAOCONJ", Text}, {"RENDACONJ", Money}, {"ENDEMPCONJ", Text}, {"CIDADEEMPCONJ", Text},
    {"REFCOM1", Text}, {"TELREF1", Text}, {"REFCOM2", Text}, {"TELREF2", Text},
    {"CASPROP", Text}, {"VLRALUGUEL", Money}, {"VALIDADE", Date}, {"APROVADO", Text},
    {"OCORRENCIA", Text}, {"ATENDENTE", Text}, {"NEGATIVO", Text}, {"ONDE", Text},
    {"FIADOR", Text},
    {"NATURALIDADE", Text}, {"ESTCIVIL", Text}, {"PROFISSAO", Text},
    {"DIAATRA", Int}, {"DIAAUCP", Int}, {"TIPOVDA", Text}, {"TIPOVDN", Text},
    {"DESCOAUT", Money}, {"TEMJURO", Text},
    {"BOLETO", Text}, {"CARTAO", Text}, {"CHEQUE", Text}, {"CHQPRE", Text}, {"CREDIA", Text},
    {"CODVEN", Int}, {"VENDED", Text}, {"NOMVEN", Text},
    {"CODPAIZ", Int}, {"CODMUNI", Int}, {"CODREG", Text},
    {"ALTERADO", Text, constant("S")},
    {"DTEXPED", Date}, {"SPCSER", Text}, {"NCARTAO", Text},
    {"ENDCOB", Text}, {"BAICOB", Text}, {"CIDCOB", Text}, {"UFCOB", Text}, {"FONCOB", Text},
    {"CEPCOB", Text},
    {"SEXO", Text}, {"DTALTER", Date, server_date}, {"ID_REGIAO", Text},
    {"DATA_ALTER", Date, server_date}, {"cCOMISSAO", Money}, {"PCONTA", Text},
    {"DIAVENC", Int},
    {"CONVENIO", Text}, {"DOMICILIO", Text}, {"BONIFICADO", Text}, {"COMPRADOR", Text},
    {"NEGATIVO_LOJA", Text},
    {"FONE_WHATSAPP", Text}, {"VALOR_CONTRATO", Money}, {"CNPJ_AUT", Text}, {"DTNASCI", Date},
    {"OBS", Text},
    {"CLIENTE", Text}, {"FORNECEDOR", Text},
    {"TIPOFOR", Text}, {"REPRESENTANTE", Text}, {"REPTELCOM", Text}, {"REPTELRES", Text},
    {"REPCEL", Text}, {"REPEMAIL", Text}, {"REPOBS", Text}, {"AGENCIA", Text}, {"CONTACO", Text},
    {"PRZPAG", Text}, {"TIPFRT", Text}, {"TRANSP", Text}, {"fDIFICMS", Float},
    {"TITULO", Text}, {"REGISTRO", Text}, {"FOLHA", Text}, {"LIVRO", Text}, {"ALUNO", Text},
    {"RESPONSAVEL", Text}};
// clang-format on

// Documents that keep a customer: the delete is refused while any points to it.
const std::vector<module::Dependent> kDocuments = {
    {"receber", "CODCLI", "Contas a receber possui cliente! não pode ser excluído!"},
    {"venda", "CODCLI", "Venda possui cliente! não pode ser excluído!"},
    {"entrada", "CODFOR", "Entrada possui fornecedor! não pode ser excluído!"},
    {"pagar", "CODIFORN", "Contas a pagar possui fornecedor! não pode ser excluído!"},
};

// Rows that go with the customer.
const std::vector<module::Dependent> kChildren = {
    {"contanto", "CODCLI", "Cadastro não removido! Não foi possível remover contatos! verifique!"},
    {"convenios", "CODCLI",
     "Cadastro não removido! Não foi possível remover convenios ! verifique!"},
    {"depend_conv", "ID_CLIENTE",
     "Cadastro não removido! Não foi possível remover dependentes de convenios! verifique!"},
    {"cliente_imagens", "ID_CLIENTE",
     "Cadastro não removido! Não foi possível remover imagens! verifique!"},
};

// What a sales-force device records of a customer it registers or edits.
const Bindings kDeviceCustomer = {{"CPF", Text},
                                  {"TIPO", Text},
                                  {"NOME", Text},
                                  {"APELIDO", Text},
                                  {"ENDER", Text},
                                  {"NUMCASA", Text},
                                  {"COMPLEMENTO", Text},
                                  {"BAIRRO", Text},
                                  {"EST", Text},
                                  {"CIDADE", Text},
                                  {"CEP", Text},
                                  {"ID_CID", Int},
                                  {"RG", Text},
                                  {"FONE1", Text},
                                  {"CELULAR", Text},
                                  {"EMAIL", Text},
                                  {"DTCAD", DateTime},
                                  {"ID_ROTA", Int},
                                  {"SITUACAO", Text, constant("Ativo")},
                                  {"CLIENTE", Text, constant("S")},
                                  {"FORNECEDOR", Text, constant("N")},
                                  {"DATA_ALTER", Date, server_date},
                                  {"DTHR_ALTERACAO", DateTime, server_date_time}};

// Kept apart from kDeviceCustomer because the code only selects the row to update; it is neither
// in the SET list nor among the inserted columns.
const Bindings kCustomerCode = {{"CODICLI", Int}};

// Asks only whether some row has this CPF. Which row it is does not matter here, since the update
// goes by the code the device sends.
constexpr const char* kTaxNumberKnown = "SELECT 1 FROM cliente WHERE CPF = :CPF LIMIT 1";

// Builds the update from kDeviceCustomer, so a column added to that list reaches the update and
// the insert together. The result reads "UPDATE cliente SET CPF = :CPF, TIPO = :TIPO, ... WHERE
// CODICLI = :CODICLI". The fixed entries are in the SET list too, so an update also writes
// SITUACAO, CLIENTE and FORNECEDOR.
std::string device_customer_update() {
    std::string sql = "UPDATE cliente SET ";
    // The loop variable must stay a reference: the first element is recognised by its address, and
    // a copy would never match it, leaving a comma right after SET.
    for (const auto& b : kDeviceCustomer)
        sql += (&b == &kDeviceCustomer.front() ? "" : ", ") + b.column + " = :" + b.column;
    // :CODICLI is not among the device columns, so the caller has to add it to the parameters
    // before executing this text.
    return sql + " WHERE CODICLI = :CODICLI";
}

// A customer the device sends with a known tax number updates the row of the code it carries;
// when no row has that code the customer is inserted, so what was sent is never dropped.
void grava_cliente(Call& c) {
    // Both statics are built on the first call and reused, as they depend only on the constant
    // column list.
    static const std::string update = device_customer_update();
    static const std::vector<std::string> columns = module::column_names(kDeviceCustomer);
    // The dataset name must match the one in the sender's ds_Cliente argument; only its first row
    // is read below.
    const auto& ds = module::single_dataset(c, "ds_Cliente");
    // An empty dataset ends the call without writing and without an error.
    if (ds.row_count() == 0) return;
    const auto customer = module::read_row(c, ds, 0, kDeviceCustomer);
    db::Params params = customer.params();
    // The tax number decides only whether an update is tried. Say the device sends CPF 111 with
    // code 7: if no row has CPF 111, the customer is inserted at once and the code is not even
    // read; if one does, row 7 is updated, whatever CPF that row holds so far.
    if (c.db().exists(kTaxNumberKnown, params)) {
        // Supplies the :CODICLI of the update's WHERE, which the parameters taken from
        // kDeviceCustomer lack.
        params.set("CODICLI", module::read_row(ds, 0, kCustomerCode).value("CODICLI"));
        // Zero affected rows lets control fall through to the insert instead of ending the call.
        if (c.db().execute(update, params).affected_rows > 0) return;
    }
    // The span views the single row as a list of one without copying it. Column names and values
    // both come from kDeviceCustomer, so their order agrees; the code sent by the device is not
    // part of the insert.
    db::insert_rows(c.db(), "cliente", columns, std::span(&customer.values(), 1));
}

// The tax number and its copies in sales and receivables, each statement on its own.
bool altera_cpf_cnpj(Call& c) {
    // The customer's code is CODICLI in cliente but CODCLI in the three tables that copy the tax
    // number, and each copy has its own column name. A further table that stores the number needs
    // its own line here.
    static constexpr const char* kStatements[] = {
        "UPDATE cliente SET CPF = :CpfCnpj WHERE CODICLI = :ID_Cliente",
        "UPDATE venda SET CICCLI = :CpfCnpj WHERE CODCLI = :ID_Cliente",
        "UPDATE receber SET rCICCLI = :CpfCnpj WHERE CODCLI = :ID_Cliente",
        "UPDATE receberdetal SET rdCICCLI = :CpfCnpj WHERE CODCLI = :ID_Cliente",
    };
    // The call's arguments are bound as they come, so the placeholders above must be spelled like
    // the parameters registered for ALteraCpfCnpj.
    const db::Params params = c.params();
    try {
        // The first statement that throws ends the loop, so the ones after it are not run.
        // Affected rows are not looked at: a customer without sales or receivables still gives
        // true.
        for (const char* sql : kStatements) c.db().execute(sql, params);
        return true;
    } catch (const std::exception&) {
        return false;  // any failure answers false, as clients expect of this call
    }
}

// Names are unqualified except R.DESCRICAO, although the query joins regiao. A column added here
// that exists in both tables needs its C. or R. prefix, or the database rejects it as ambiguous.
// The literals are joined as they stand, so each piece but the last must end with a comma and a
// space.
constexpr const char* kSearchColumns =
    "CODICLI, CPF, TIPO, NOME, APELIDO, CEP, ENDER, NUMCASA, BAIRRO, CIDADE, EST, FONE1, FONE2, "
    "CELULAR, FAX, EMAIL, SITUACAO, DTCAD, RG, OE, TIPOCLI, MTSITUACAO, OBS, DTNASCI, CODPAIZ, "
    "CODMUNI, COMPLEMENTO, SEXO, ID_REGIAO, R.DESCRICAO, DIAVENC, FONE_WHATSAPP, VALOR_CONTRATO, "
    "CNPJ_AUT, PAI, MAE, LIMITE, CLIENTE, FORNECEDOR, REPRESENTANTE, REPTELCOM, REPTELRES, FCARGO, "
    "REPCEL, REPEMAIL, REPOBS, AGENCIA, CONTACO, PRZPAG, TIPFRT, TRANSP, fDIFICMS, PCONTA, "
    "TIPOFOR, TITULO, REGISTRO, FOLHA, LIVRO, ALUNO, RESPONSAVEL";

// Two role flags, each set only by exactly "S": either role when both are set.
std::string role_filter(bool first, const char* first_column, bool second,
                        const char* second_column) {
    // The C. prefix ties the filter to the alias get_cliente gives cliente, so these clauses fit
    // only a query using that alias.
    const auto is = [](const char* column) { return std::string("C.") + column + " = 'S'"; };
    // The parentheses are needed because AND binds tighter than OR: without them a row matching
    // the second role alone would pass whatever its name or region. For Ecli and Efor both "S" the
    // result is "AND (C.FORNECEDOR = 'S' OR C.CLIENTE = 'S')".
    if (first && second) return "AND (" + is(second_column) + " OR " + is(first_column) + ")";
    if (first) return "AND " + is(first_column);
    if (second) return "AND " + is(second_column);
    // With neither flag set there is no clause, so the role does not narrow the search.
    return {};
}

// Searches by the start of one column the client picks, then narrows by region and roles. The same
// column also sorts the result.
std::vector<Query> get_cliente(Call& c) {
    const auto& a = c.args();
    // A column name cannot be a bound parameter, so sCampo is resolved through the catalogue for
    // cliente and quoted before it becomes part of the SQL text; the search text itself is bound.
    const std::string column =
        "C." + db::quote_identifier(c.catalogue().column(c.db(), "cliente", a.text("sCampo")));
    const auto flag = [&](const char* name) { return a.text(name) == "S"; };
    QueryBuilder q;
    // The left join keeps customers whose ID_REGIAO matches no region; their DESCRICAO comes back
    // null.
    q.sql(std::string("SELECT ") + kSearchColumns)
        .sql("FROM cliente C LEFT JOIN regiao R ON R.CODIGO = C.ID_REGIAO")
        .sql("WHERE " + column + " LIKE :xNome", "xNome", starting_with(a.text("sTesto")));
    // Zero or a negative region means all regions.
    if (a.integer("IdRegiao") > 0)
        q.sql("AND C.ID_REGIAO = :REGIAO", "REGIAO", a.integer("IdRegiao"));
    // Each pair gives its own AND clause: roles within a pair are alternatives, while the two
    // pairs must both hold. Ecli, Efor and Ealu all "S" finds students who are also customer or
    // supplier.
    for (const auto& filter : {role_filter(flag("Ecli"), "CLIENTE", flag("Efor"), "FORNECEDOR"),
                               role_filter(flag("Ealu"), "ALUNO", flag("Eres"), "RESPONSAVEL")}) {
        if (!filter.empty()) q.sql(filter);
    }
    q.sql("ORDER BY " + column);
    return {q.take()};
}

// Reads back what the full maintenance writes, plus the code. A column added to kCustomerColumns
// must be named here as well, or clients will save it but not see it again.
constexpr const char* kCustomerById =
    "SELECT CODICLI, CPF, TIPO, NOME, APELIDO, CEP, ENDER, BAIRRO, CIDADE, EST, FONE1, FONE2, "
    "CELULAR, FAX, EMAIL, SITUACAO, DTCAD, LIMITE, RG, OE, PAI, MAE, EMPRESA, END1, CIDADE1, "
    "CARGO, SALARIO, MARGEM, TEMPO, SALDO, TIPOCLI, MTSITUACAO, OUTRASRENDAS, ORIGEM, NMCONJUG, "
    "NASCCONJ, CPFCONJ, EMPRESACONJ, FUNCAOCONJ, RENDACONJ, ENDEMPCONJ, CIDADEEMPCONJ, REFCOM1, "
    "TELREF1, REFCOM2, TELREF2, CASPROP, VLRALUGUEL, VALIDADE, APROVADO, OCORRENCIA, ATENDENTE, "
    "NEGATIVO, ONDE, FIADOR, NATURALIDADE, OBS, ESTCIVIL, PROFISSAO, DTNASCI, DIAATRA, DIAAUCP, "
    "TIPOVDA, TIPOVDN, DESCOAUT, TEMJURO, BOLETO, CARTAO, CHEQUE, CHQPRE, CREDIA, CODVEN, "
    "VENDED, NOMVEN, NUMCASA, CODPAIZ, CODMUNI, CODREG, ALTERADO, DTEXPED, SPCSER, NCARTAO, "
    "COMPLEMENTO, ENDCOB, BAICOB, CIDCOB, UFCOB, FONCOB, CEPCOB, SEXO, DTALTER, ID_REGIAO, "
    "DATA_ALTER, cCOMISSAO, PCONTA, DIAVENC, CONVENIO, DOMICILIO, BONIFICADO, COMPRADOR, "
    "NEGATIVO_LOJA, FONE_WHATSAPP, VALOR_CONTRATO, CNPJ_AUT, REPRESENTANTE, REPTELCOM, TIPOFOR, "
    "REPTELRES, REPCEL, REPEMAIL, REPOBS, AGENCIA, CONTACO, PRZPAG, TIPFRT, TRANSP, fDIFICMS, "
    "ALUNO, RESPONSAVEL, REGISTRO, FOLHA, LIVRO, TITULO, CLIENTE, FORNECEDOR "
    "FROM cliente WHERE CODICLI = :idCliente";

std::vector<Query> get_regiao(Call& c) {
    const auto& a = c.args();
    QueryBuilder q;
    // The client chooses the columns through campos, so the list passes through the catalogue for
    // regiao rather than being pasted in. The fixed condition on CODIGO lets every optional filter
    // begin with AND.
    q.sql("SELECT " + c.catalogue().column_list(c.db(), "regiao", a.text("campos")) +
          " FROM regiao")
        .sql("WHERE CODIGO > 0");
    // The code is matched by pattern like the description, not by equality; an empty argument
    // leaves its filter out.
    if (!a.text("id").empty()) q.sql("AND CODIGO LIKE :id", "id", containing(a.text("id")));
    if (!a.text("Desc").empty())
        q.sql("AND DESCRICAO LIKE :Desc", "Desc", containing(a.text("Desc")));
    q.sql("ORDER BY CODIGO");
    return {q.take()};
}

}  // namespace

// Shares the list that guards GetInsDelCliente, so other code can apply the same checks. It is a
// reference to a namespace-level vector: valid until the program ends, but not to be used from
// another source file's static initialisation, which may run before the vector is built.
const std::vector<module::Dependent>& customer_documents() {
    return kDocuments;
}

// The method, parameter and dataset names are what clients send, so their odd spelling and letter
// case are part of the interface. Handlers look arguments up by these same names.
void register_customers(module::Module& m) {
    m.queries("GetCliente",
              {{"IdRegiao", ParamType::Integer},
               {"sCampo", ParamType::String},
               {"sTesto", ParamType::String},
               {"Ecli", ParamType::String},
               {"Efor", ParamType::String},
               {"Ealu", ParamType::String},
               {"Eres", ParamType::String}},
              get_cliente);

    // The result is given the name qryCadCliente explicitly, unlike the searches, which return
    // what the builder makes.
    m.queries("GetClientePorId", {{"idCliente", ParamType::Integer}}, [](Call& c) {
        return std::vector<Query>{
            {"qryCadCliente", kCustomerById, {{"idCliente", c.args().integer("idCliente")}}}};
    });

    m.query("GetContato",
            {{"IdCliente", ParamType::Integer},
             {"Seq", ParamType::Integer},
             {"Nome", ParamType::String}},
            [](QueryBuilder& q, const auto& a) {
                // Seq does two jobs: nonzero selects all columns, zero the short list, and only a
                // positive value also filters. With IdCliente 12 and Seq 0 the short list of all
                // contacts of customer 12 is read; with Seq 3 the full row of contact 3.
                q.sql(a.integer("Seq") != 0
                          ? "SELECT * FROM contanto"
                          : "SELECT CodCli, SeqCont, clifor, Nome, fone, fone1, celular, fax "
                            "FROM contanto")
                    .sql("WHERE CODCLI > 0");
                if (a.integer("IdCliente") > 0)
                    q.sql("AND CODCLI = :IdCliente", "IdCliente", a.integer("IdCliente"));
                if (a.integer("Seq") > 0) q.sql("AND SEQCONT = :Seq", "Seq", a.integer("Seq"));
                if (!a.text("Nome").empty())
                    q.sql("AND NOME LIKE :Nome", "Nome", containing(a.text("Nome")));
                q.sql("ORDER BY NOME");
            });

    m.query("getImgCliente", {{"id", ParamType::String}, {"idCli", ParamType::String}},
            [](QueryBuilder& q, const auto& a) {
                // ID > 0 gives the optional filters a WHERE to extend. With both arguments empty,
                // the images of all customers are read.
                q.sql("SELECT * FROM cliente_imagens WHERE ID > 0");
                if (!a.text("id").empty()) q.sql("AND ID = :id", "id", a.text("id"));
                if (!a.text("idCli").empty())
                    q.sql("AND ID_CLIENTE = :idCli", "idCli", a.text("idCli"));
                q.sql("ORDER BY ID");
            });

    m.queries(
        "getRegiao",
        {{"id", ParamType::String}, {"Desc", ParamType::String}, {"campos", ParamType::String}},
        get_regiao);

    // The key CODICLI is not among kCustomerColumns, so it is named only here. kDocuments and
    // kChildren cover different cases: the first blocks a delete, the second lists rows removed
    // along with the customer.
    m.batch("GetInsDelCliente", {.list = "ds_Cliente",
                                 .table = "cliente",
                                 .key = {"CODICLI"},
                                 .columns = kCustomerColumns,
                                 .kept_by = kDocuments,
                                 .removed_with = kChildren});

    m.recording("GravaCliente", {{"Tipo", ParamType::String}, {"ds_Cliente", ParamType::DataSets}},
                grava_cliente);

    m.method("ALteraCpfCnpj", MethodKind::Write,
             {{"CpfCnpj", ParamType::String}, {"ID_Cliente", ParamType::String}},
             ResultType::Boolean, [](Call& c) -> Result { return altera_cpf_cnpj(c); });

    // The change sets are decoded (a list that does not decode fails the call) and nothing is
    // applied.
    m.method("ApplyUpdatesCliente", MethodKind::Write, {{"ADeltaList", ParamType::Deltas}},
             ResultType::Boolean, [](Call&) -> Result { return false; });

    // The key has two parts because SEQCONT tells contacts apart within one customer; both parts
    // are also listed as columns so that they are stored.
    m.batch("GetInsDelContato", {.table = "contanto",
                                 .key = {"CODCLI", "SEQCONT"},
                                 .columns = {{"CODCLI", Int},
                                             {"SEQCONT", Int},
                                             {"CLIFOR", Text},
                                             {"NOME", Text},
                                             {"APELIDO", Text},
                                             {"NASC", Date},
                                             {"PARENTESCO", Text},
                                             {"FONE", Text},
                                             {"FONE1", Text},
                                             {"CELULAR", Text},
                                             {"FAX", Text},
                                             {"EMAIL", Text},
                                             {"OBS", Text}}});

    m.batch(
        "GetInsDelRegiao",
        {.table = "regiao", .key = {"CODIGO"}, .columns = {{"CODIGO", Text}, {"DESCRICAO", Text}}});

    m.batch("GetInsDelImgCliente", {.table = "cliente_imagens",
                                    .key = {"ID"},
                                    .columns = {{"ID", Int}, {"ID_CLIENTE", Int}, {"IMAGEM", Blob}},
                                    .codes = "ID"});

    // ID_CLIENTE is marked insert-only: it is set when the record is created and is not a column
    // for later updates. The key ID is not in the column list, in contrast to the image batch
    // above.
    m.batch("GetinsDelCliente_Biometria", {.table = "cliente_biometria",
                                           .key = {"ID"},
                                           .columns = {{"ID_CLIENTE", Int},
                                                       {"DMINME", Text},
                                                       {"DANUME", Text},
                                                       {"DMEDME", Text},
                                                       {"DINDME", Text},
                                                       {"DPOLME", Text},
                                                       {"DMINMD", Text},
                                                       {"DANUMD", Text},
                                                       {"DMEDMD", Text},
                                                       {"DINDMD", Text},
                                                       {"DPOLMD", Text},
                                                       {"DTMPLT", Text},
                                                       {"DTALTER", Date},
                                                       {"IDUSUARIO", Int}},
                                           .insert_only = {"ID_CLIENTE"}});
}

}  // namespace quorvi::methods::masterdata
