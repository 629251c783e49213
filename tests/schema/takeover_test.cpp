// Taking over an older installation's database with the server's own commands: the check says
// exactly what is missing, the upgrade adds what no row blocks and nothing else, and once a
// person has settled the duplicates the database is ready and resent sales are stored once.
#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "http_client.h"
#include "module/db/connection.h"
#include "module/password_cipher.h"
#include "process.h"
#include "sale_lists.h"
#include "schema/reference_schema.h"
#include "test_db.h"
#include "test_env.h"

namespace quorvi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Database that SetUp creates and TearDown drops for each test; the one name also goes into the
// server's connection definitions, so commands, servers and db_ all work on the same tables.
constexpr const char* kDatabase = "quorvi_takeover";

// What years of an older server leave behind: our tables without the keys and indexes this
// server added, narrow password columns, a column and a table missing, a few duplicate sale
// items and passwords in the clear.
constexpr const char* kOldInstallation[] = {
    "ALTER TABLE venda DROP KEY uq_venda_sale",
    "ALTER TABLE vendasprod DROP KEY uq_vendasprod_item",
    "ALTER TABLE vendasparc DROP KEY uq_vendasparc_payment",
    "ALTER TABLE controlados DROP KEY uq_controlados_lote",
    "ALTER TABLE receber DROP KEY ix_receber_venda",
    "ALTER TABLE receber DROP COLUMN rDISPFIN",
    "ALTER TABLE vendedor MODIFY SENHA VARCHAR(20)",
    "ALTER TABLE filial MODIFY SENHACE VARCHAR(10)",
    "DROP TABLE kvttab",
    "INSERT INTO vendasprod (COD_VENDA, CHAVE, SEQITEM) VALUES (7, 'OLD', 1), (7, 'OLD', 1), "
    "(7, 'OLD', 2)",
    "INSERT INTO vendedor (CODVEN, NOME, SENHA) VALUES (1, 'ANA', 'segredo'), (2, 'BIA', ''), "
    "(3, 'CAIO', 'abc123')",
};

struct CommandRun {
    int status = -1;
    std::string out;
};

// The report's findings: every line that is not an "ok", blanks folded, headings left out.
std::set<std::string> findings(const std::string& report) {
    // A finding is a line indented by two spaces that does not go on with "ok ", so headings at
    // the margin drop out. Being a set, the result can be compared without regard to the order of
    // the report, and a line printed twice counts once.
    std::set<std::string> out;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) != 0 || line.rfind("  ok ", 0) == 0) continue;
        std::istringstream words(line);
        // Joining the words with single blanks makes the comparison independent of column
        // alignment: "  missing table    kvttab" becomes "missing table kvttab".
        std::string word, folded;
        while (words >> word) folded += (folded.empty() ? "" : " ") + word;
        out.insert(folded);
    }
    return out;
}

class Takeover : public ::testing::Test {
  protected:
    // Builds the present schema first and then ages it with kOldInstallation, so a table added to
    // the reference schema is part of these tests without further work. Dropping the database
    // first clears whatever an aborted run left behind.
    void SetUp() override {
        {
            db::Connection admin(test_db_settings());
            admin.execute_positional(std::string("DROP DATABASE IF EXISTS ") + kDatabase, {});
            admin.execute_positional(
                std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET utf8mb4", {});
        }
        db_ = std::make_unique<db::Connection>(test_db_settings(kDatabase));
        for (const auto& t : schema::reference_tables()) db_->execute_positional(t.create_sql, {});
        // The order of the statements matters: uq_vendasprod_item must be gone before the rows are
        // inserted, or the second (7, 'OLD', 1) would be refused as a duplicate.
        for (const char* sql : kOldInstallation) db_->execute_positional(sql, {});

        port_ = write_server_settings(dir_.path());
        dir_.write("FDConnectionDefs.ini", test_db_definitions({.database = kDatabase}));
    }

    void TearDown() override {
        db_->execute_positional(std::string("DROP DATABASE IF EXISTS ") + kDatabase, {});
    }

    // Runs one command to its end and returns its exit status and text. The settings go in front
    // of the caller's arguments, so {"--check-database"} is run as --ini <dir>/Srv.ini
    // --check-database.
    CommandRun srvquorvi(std::vector<std::string> args) {
        args.insert(args.begin(), {"--ini", (dir_.path() / "Srv.ini").string()});
        const fs::path out = dir_.path() / "command.out";
        ChildProcess p(bin_dir() / "srvquorvi", args, out, dir_.path() / "command.err",
                       {{"QUORVI_PASSWORD_KEY", key_.key_hex()}});
        CommandRun r;
        r.status = p.wait_exit(120s);
        // Read only after the exit, so the text is complete; standard error follows standard
        // output, and a search in r.out covers both.
        r.out = read_file(out) + read_file(dir_.path() / "command.err");
        return r;
    }

    // The definitions of every table and the stored passwords, to see that nothing changed.
    std::string snapshot() {
        // SHOW TABLES reveals a table created or dropped, while the full definitions are taken for
        // the seven tables that kOldInstallation alters. The fixed order by CODVEN keeps two
        // snapshots of unchanged data equal as text.
        std::string all;
        db_->for_each_row("SHOW TABLES", {},
                          [&](const db::Row& row) { all += std::string(row.chars(0)) + "\n"; });
        for (const char* t :
             {"venda", "vendasprod", "vendasparc", "controlados", "receber", "vendedor", "filial"})
            all +=
                db_->fetch_all(std::string("SHOW CREATE TABLE ") + t).rows.at(0).at(1).to_string();
        db_->for_each_row("SELECT SENHA FROM vendedor ORDER BY CODVEN", {},
                          [&](const db::Row& row) { all += std::string(row.chars(0)) + "\n"; });
        return all;
    }

    // What a server started on this database logs once its start-up check has run.
    std::string startup_log() {
        ServerProcess server(dir_.path(), {"--headless"},
                             {{"QUORVI_PASSWORD_KEY", key_.key_hex()}});
        EXPECT_TRUE(server.wait_listening()) << server.log();
        // Either text ends the wait, because a sound database logs the "database check: " line and
        // one with gaps logs warnings. Waiting for one of them alone would time out on the other
        // kind of database.
        EXPECT_TRUE(test::wait_until([&] {
            const std::string log = server.log();
            return log.find("database check: ") != std::string::npos ||
                   log.find("warning: ") != std::string::npos;
        })) << server.log();
        // The server waits for its check before it ends: once stopped, every warning is in.
        EXPECT_EQ(server.stop(), 0) << server.log();
        return server.log();
    }

    ScratchDir dir_;
    unsigned short port_ = 0;
    // Drawn anew for each test and handed to the child processes of srvquorvi() and startup_log()
    // through the environment, so the test can open with key_.open() what the upgrade has sealed.
    module::PasswordCipher key_ = module::PasswordCipher::random();
    std::unique_ptr<db::Connection> db_;
};

// The blocks are stages of one takeover on one database, and each relies on what the one before
// left: the dry run must still find every gap, and the duplicates are settled only after an
// upgrade has been seen to leave them alone.
TEST_F(Takeover, CheckUpgradeSettleAndRace) {
    {
        SCOPED_TRACE("the check names exactly what the older server left");
        const CommandRun check = srvquorvi({"--check-database"});
        EXPECT_EQ(check.status, 1) << check.out;
        // Comparing whole sets makes an unexpected finding fail as surely as a missing one. Only
        // (7, 'OLD', 1) occurs twice, hence 1 group of 2 rows, and 2 of the 3 passwords count as
        // clear because BIA's is empty.
        EXPECT_EQ(findings(check.out),
                  (std::set<std::string>{
                      "missing table kvttab",
                      "missing column receber.rDISPFIN double DEFAULT NULL",
                      "narrow column vendedor.SENHA is varchar(20), needs varchar(512) (holds "
                      "sealed passwords)",
                      "narrow column filial.SENHACE is varchar(10), needs varchar(512) (holds "
                      "sealed passwords)",
                      "missing index receber.ix_receber_venda (COD_VENDA, CHAVE, SEQDOC): the "
                      "upgrade adds it",
                      "missing key venda.uq_venda_sale (CODEMP, COD_VENDA, CHAVE): the upgrade "
                      "adds it",
                      "missing key vendasparc.uq_vendasparc_payment (COD_VENDA, CHAVE, SEQPARC): "
                      "the upgrade adds it",
                      "missing key controlados.uq_controlados_lote (CODFIL, CODLOC, CODPRD, "
                      "LOTEME): the upgrade adds it",
                      "missing key, blocked vendasprod.uq_vendasprod_item (COD_VENDA, CHAVE, "
                      "SEQITEM): 1 group(s) of rows share its values; a person must decide which "
                      "to keep",
                      "COD_VENDA=7, CHAVE=OLD, SEQITEM=1: 2 rows",
                      "warning vendedor.SENHA: 2 stored in the clear (--upgrade-database "
                      "--seal-passwords seals them)",
                  }))
            << check.out;
    }
    {
        SCOPED_TRACE("a server started on it warns about each gap");
        const std::string log = startup_log();
        // Only the four unique keys are looked for here, the blocked one included; the plain index
        // on receber, the missing column and the missing table are left to the check command.
        for (const char* key : {"uq_venda_sale", "uq_vendasprod_item", "uq_vendasparc_payment",
                                "uq_controlados_lote"})
            EXPECT_NE(log.find(std::string("lacks its unique key ") + key), std::string::npos)
                << key << "\n"
                << log;
        EXPECT_NE(log.find("password column vendedor.SENHA is varchar(20)"), std::string::npos);
        EXPECT_NE(log.find("password column filial.SENHACE is varchar(10)"), std::string::npos);
    }
    {
        SCOPED_TRACE("the dry run prints the statements and changes nothing");
        const std::string before = snapshot();
        // Sealing is asked for as well, so the unchanged snapshot, which holds the SENHA values,
        // also shows that a dry run seals nothing.
        const CommandRun dry = srvquorvi({"--upgrade-database", "--dry-run", "--seal-passwords"});
        EXPECT_EQ(dry.status, 1) << dry.out;
        // The findings that nothing blocks add up to 8: one table, one column, two widened
        // columns, one index and three unique keys. The blocked key is not among them, and neither
        // is the sealing.
        EXPECT_NE(dry.out.find("8 step(s), none applied"), std::string::npos) << dry.out;
        EXPECT_NE(dry.out.find("ALTER TABLE `venda` ADD UNIQUE KEY `uq_venda_sale`"),
                  std::string::npos);
        EXPECT_NE(dry.out.find("ALTER TABLE `vendedor` MODIFY COLUMN `SENHA` varchar(512)"),
                  std::string::npos);
        EXPECT_EQ(dry.out.find("ADD UNIQUE KEY `uq_vendasprod_item`"), std::string::npos);
        EXPECT_NE(dry.out.find("blocked, not added: vendasprod.uq_vendasprod_item"),
                  std::string::npos);
        EXPECT_EQ(snapshot(), before);
    }
    {
        SCOPED_TRACE("the upgrade applies all but the blocked key and seals the passwords");
        const CommandRun up = srvquorvi({"--upgrade-database", "--seal-passwords"});
        // Status 1 although every possible step was applied: the command reports success only when
        // nothing is left to settle, and the blocked key still is.
        EXPECT_EQ(up.status, 1) << up.out;
        EXPECT_NE(up.out.find("sealed 2 password(s) of vendedor.SENHA"), std::string::npos)
            << up.out;
        EXPECT_NE(up.out.find("COD_VENDA=7, CHAVE=OLD, SEQITEM=1: 2 rows"), std::string::npos);
        // Only the part after this heading describes the new state; the text before it tells of
        // the upgrade itself. The exact set also shows that the warning about clear passwords has
        // gone.
        EXPECT_EQ(findings(up.out.substr(up.out.find("After the upgrade:"))),
                  (std::set<std::string>{
                      "missing key, blocked vendasprod.uq_vendasprod_item (COD_VENDA, CHAVE, "
                      "SEQITEM): 1 group(s) of rows share its values; a person must decide which "
                      "to keep",
                      "COD_VENDA=7, CHAVE=OLD, SEQITEM=1: 2 rows"}))
            << up.out;
        // Each stored value must be sealed or empty, and opening it with the same key must give
        // back the old password. The empty one stays empty rather than becoming a sealed empty
        // text.
        std::vector<std::string> opened;
        db_->for_each_row("SELECT SENHA FROM vendedor ORDER BY CODVEN", {}, [&](const db::Row& r) {
            opened.push_back(key_.open(r.chars(0)));
            EXPECT_TRUE(r.chars(0).empty() || module::PasswordCipher::is_sealed(r.chars(0)));
        });
        EXPECT_EQ(opened, (std::vector<std::string>{"segredo", "", "abc123"}));
        EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM vendasprod"), db::Value(3));  // none deleted
    }
    {
        SCOPED_TRACE("once a person has settled the duplicates the upgrade completes");
        // Plays the person's part: the two rows are identical, so LIMIT 1 is what removes one and
        // keeps the other. Items 1 and 2 remain, and the key can now be added.
        db_->execute_positional(
            "DELETE FROM vendasprod WHERE COD_VENDA = 7 AND SEQITEM = 1 LIMIT 1", {});
        const CommandRun up = srvquorvi({"--upgrade-database"});
        EXPECT_EQ(up.status, 0) << up.out;
        // The single step is the key that was blocked before; everything else was done by the
        // previous upgrade and is not repeated.
        EXPECT_NE(up.out.find(": 1 step(s)"), std::string::npos) << up.out;
        const CommandRun check = srvquorvi({"--check-database"});
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(findings(check.out), std::set<std::string>{}) << check.out;
        EXPECT_NE(check.out.find("Ready: "), std::string::npos);

        // A further upgrade of a ready database must find 0 steps and leave definitions and
        // passwords as they are, so running the command again does no harm.
        const std::string before = snapshot();
        const CommandRun again = srvquorvi({"--upgrade-database"});
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find(": 0 step(s)"), std::string::npos) << again.out;
        EXPECT_EQ(snapshot(), before);
    }
    {
        SCOPED_TRACE("the upgraded database draws no warning at start");
        const std::string log = startup_log();
        EXPECT_NE(log.find("database check: the keys that make resent sales safe"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("warning:"), std::string::npos) << log;
    }
}

// A payable's remark as narrow as older servers kept it: the check names it, the upgrade widens
// it to hold every instalment remark, and the remarks stored before stay as they were.
TEST_F(Takeover, TheUpgradeWidensThePayablesRemark) {
    // Removes the duplicates of kOldInstallation, which would otherwise block a key and make the
    // upgrade below end with status 1.
    db_->execute_positional("DELETE FROM vendasprod", {});
    db_->execute_positional("ALTER TABLE pagar MODIFY LIVRE VARCHAR(60)", {});
    // Sixty characters fill the old column exactly, so a remark cut short by the change of type
    // would show.
    const std::string stored(60, 'r');
    db_->execute_positional("INSERT INTO pagar (COD_ENTR, LIVRE) VALUES (1, ?)",
                            std::vector<db::Value>{db::Value(stored)});
    const auto type = [&] {
        return db_
            ->scalar(
                "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                "DATABASE() AND TABLE_NAME = 'pagar' AND COLUMN_NAME = 'LIVRE'")
            .to_string();
    };

    const CommandRun check = srvquorvi({"--check-database"});
    // Looks for this one finding instead of comparing the whole set, since the gaps of
    // kOldInstallation are reported as well.
    EXPECT_TRUE(findings(check.out).contains(
        "narrow column pagar.LIVRE is varchar(60), needs varchar(255)"))
        << check.out;
    const CommandRun up = srvquorvi({"--upgrade-database"});
    // Passwords are still stored in the clear here, as sealing was not asked for: that is a
    // warning and does not keep the status from being 0.
    EXPECT_EQ(up.status, 0) << up.out;
    EXPECT_EQ(type(), "varchar(255)") << up.out;
    EXPECT_EQ(db_->scalar("SELECT LIVRE FROM pagar").to_string(), stored);
    // Fills the widened column to its last character; reading back a length of 255 shows that
    // nothing was cut.
    db_->execute_positional("UPDATE pagar SET LIVRE = ?",
                            std::vector<db::Value>{db::Value(std::string(255, 'w'))});
    EXPECT_EQ(db_->scalar("SELECT CHAR_LENGTH(LIVRE) FROM pagar"), db::Value(255));
}

// The same sale from 16 sessions at once, as terminals resend it: stored once, on a database
// that became ready through the upgrade rather than through the schema files.
TEST_F(Takeover, ResentSalesAreStoredOnceOnAnUpgradedDatabase) {
    db_->execute_positional("DELETE FROM vendasprod", {});
    // An assertion that ends the test, because without the unique keys the counts below would say
    // nothing about an upgraded database.
    ASSERT_EQ(srvquorvi({"--upgrade-database"}).status, 0);
    // The payment rows below refer to these two entries by their SIGLA, DN and CH.
    db_->execute_positional(
        "INSERT INTO prazo (CODI, SIGLA, DESCRICAO, TPVENC) VALUES (1, 'DN', 'DINHEIRO', 'V'), "
        "(2, 'CH', 'CHEQUE', 'P')",
        {});
    db_->execute_positional("INSERT INTO cliente (CODICLI, TIPO, NOME) VALUES (7, 'F', 'MARIA')",
                            {});

    ServerProcess server(dir_.path(), {"--headless"});
    ASSERT_TRUE(server.wait_listening()) << server.log();
    constexpr std::int64_t kSale = 9001;
    std::vector<Cells> items;
    // Four items, numbered 1 to 4, for products 300 to 303 with quantity 2 each; the stock totals
    // at the end follow from these figures.
    for (int i = 0; i < 4; ++i) items.push_back(item_row("TAKE", kSale, i + 1, 300 + i, "2"));
    // Only the last item, product 303, carries a lot, so it alone is expected to move a balance in
    // controlados.
    items[3]["CONTRO"] = "S";
    items[3]["LOTE"] = "LOTE-T";
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"GetGravaVendasCabecalho", sale_list(SalePart::Header, {header_row("TAKE", kSale)})},
        {"GetGravaVendasDetalhe", sale_list(SalePart::Item, items)},
        {"GetGravaVendasPagamento",
         sale_list(SalePart::Payment, {payment_row("TAKE", kSale, 1, "DN", "5"),
                                       payment_row("TAKE", kSale, 2, "CH", "3")})}};

    constexpr int kSessions = 16;
    // Holds every thread until all 16 have arrived, so their first calls leave together and really
    // compete for the same keys.
    std::latch start(kSessions);
    // Sized before the threads start: each one writes only to its own element, so no lock is
    // needed, and the answers are read after the joins.
    std::vector<std::vector<std::string>> answers(kSessions);
    std::vector<std::thread> terminals;
    for (std::size_t s = 0; s < answers.size(); ++s)
        terminals.emplace_back([&, s] {
            HttpClient c(port_);
            start.arrive_and_wait();
            for (const auto& [method, list] : calls) {
                auto r =
                    c.request("POST", "/datasnap/rest/TSM/%22" + method + "%22/", list_body(list));
                // dump() keeps the JSON quotes, which is why the expected text has them too. Any
                // other status is kept with its body, so a failed comparison shows what the server
                // said.
                answers[s].push_back(r.status == 200
                                         ? nlohmann::json::parse(r.body)["result"][0].dump()
                                         : "HTTP " + std::to_string(r.status) + ": " + r.body);
            }
        });
    for (auto& t : terminals) t.join();
    // Every session must get the same three confirmations, whether its call stored the rows or
    // found them already there.
    for (const auto& a : answers)
        EXPECT_EQ(a, std::vector<std::string>(3, "\"Registro Atualizado\""));

    const std::string of_sale = " WHERE COD_VENDA = " + std::to_string(kSale);
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM venda" + of_sale), db::Value(1));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM vendasprod" + of_sale), db::Value(4));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM vendasparc" + of_sale), db::Value(2));
    EXPECT_EQ(db_->scalar("SELECT COUNT(*) FROM receber" + of_sale), db::Value(2));
    // Four items of 2 taken from an empty stock give -8; a single resend counted again would give
    // -16. Row counts alone would not reveal that.
    EXPECT_EQ(db_->scalar("SELECT SUM(QNTPRD) FROM estoque WHERE ID_PRODUTO BETWEEN 300 AND 303")
                  .double_or(0),
              -8.0);
    // The lot of product 303 is likewise reduced once, by its quantity of 2.
    EXPECT_EQ(db_->scalar("SELECT SALDOP FROM controlados WHERE CODPRD = 303").double_or(0), -2.0);
    server.stop();
}

}  // namespace
}  // namespace quorvi::test
