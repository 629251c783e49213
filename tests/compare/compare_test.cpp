// The comparing proxy between two servers of ours over databases loaded with the same rows:
// clients get the primary's answers as it sent them, rows changed on the candidate's side show
// as differences of exactly the methods that read them, a candidate that fails never holds a
// client up, noise is learned from the primary, and writes reach the candidate only when asked.
#include <sys/socket.h>

#include <atomic>
#include <iostream>
#include <set>
#include <thread>

#include "compare_fixture.h"
#include "module_fixture.h"
#include "port_claim.h"
#include "transport/beast.h"
#include "wait.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Reads of the seeded rows and of nothing else the cases change, with what they read.
const char* const kReads[] = {
    "GetPrecoCusto/0/10/0",      // the cost price
    "GetClientePorId/5",         // the customer
    "GetEstoque/0/0/10",         // the stock balance, with the product's name
    "QtdEstoque/1/1/10",         // the stock balance alone
    "UltimoGrupo",               // the product groups
    "GetAbreGrupo/3",            // one of them
    "EchoString/abc",            // nothing of the database
    "ConfereSenha/ana/segredo",  // the sections, by a method with a password
    "GetPrecoCusto/abc",         // an argument that is no number: an error answer
};

std::string path(const char* call) {
    return std::string(kTsm) + call;
}

const std::vector<ColumnDef> kSectionColumns = {{"CODSEC", dataset::DataType::Int32},
                                                {"NMESEC", dataset::DataType::WideString, 40},
                                                {"PERCVD", dataset::DataType::Double},
                                                {"PERCES", dataset::DataType::Double}};

HttpResponse insert_section(HttpClient& c, const std::string& code, const std::string& name) {
    return c.request(
        // Quoted, the name takes no prefix of its verb, as clients post it.
        "POST", path("%22GetInsDelSecao%22/"),
        tipo_and_list("I", dataset_list_json(kSectionColumns, {{code, name, "0", "0"}})));
}

std::string section_rows(db::Connection& c) {
    std::string out;
    for (const auto& row :
         c.fetch_all("SELECT CONCAT(CODSEC, ' ', NMESEC) FROM secao ORDER BY CODSEC").rows)
        out += row[0].text_or_empty() + "\n";
    return out;
}

TEST_F(CompareTest, TheSameRowsGiveNoDifferenceAndClientsGetThePrimarysAnswers) {
    Rig rig(methods_, shadow_settings(), primary_->port());
    HttpClient proxied(rig.port());
    HttpClient direct(primary_->port());
    for (const char* call : kReads) {
        const HttpResponse through = proxied.call(path(call));
        // The same call of the same session straight to the primary answers alike.
        direct.session = proxied.session;
        const HttpResponse straight = direct.call(path(call));
        EXPECT_EQ(comparable(through), comparable(straight)) << call;
    }
    // A write goes to the primary only.
    const auto written = insert_section(proxied, "2", "Brinquedos");
    ASSERT_EQ(written.status, 200u) << written.body;
    rig.settle();

    const auto all = rig.report().totals("");
    EXPECT_EQ(all.compared, std::size(kReads)) << rig.json().dump(2);
    EXPECT_EQ(all.different, 0u) << rig.json().dump(2);
    EXPECT_EQ(all.failed, 0u) << rig.json().dump(2);
    EXPECT_EQ(rig.report().totals("GetInsDelSecao").skipped, 1u);
    EXPECT_EQ(section_rows(primary_sql()), "1 Papelaria\n2 Brinquedos\n");
    EXPECT_EQ(section_rows(candidate_sql()), "1 Papelaria\n");
}

TEST_F(CompareTest, RowsChangedOnTheCandidateShowInExactlyTheMethodsThatReadThem) {
    struct Case {
        const char* what;
        // On the candidate's database only; the row's own time stamp is kept, so that the change
        // is the one field alone.
        const char* change;
        std::map<std::string, std::vector<std::string>> differences;
    };
    const Case cases[] = {
        {"a price",
         "UPDATE kvtppc SET VLRCUSTO = 1.35, DTHR_ALTERACAO = DTHR_ALTERACAO WHERE ID = 1",
         {{"GetPrecoCusto", {"result[0].Q.VLRCUSTO"}}}},
        {"a customer's name",
         "UPDATE cliente SET NOME = 'Maria Sousa', DTHR_ALTERACAO = DTHR_ALTERACAO WHERE CODICLI = "
         "5",
         {{"GetClientePorId", {"result[0].qryCadCliente.NOME"}}}},
        {"a stock balance",
         "UPDATE estoque SET QNTPRD = 6, DTHR_ALTERACAO = DTHR_ALTERACAO WHERE ID_PRODUTO = 10",
         {{"GetEstoque", {"result[0].Q.QNTPRD"}}, {"QtdEstoque", {"result[0]"}}}},
        {"a product's name",
         "UPDATE produto SET DESCRICAO = 'Caneta preta', DTHR_ALTERACAO = DTHR_ALTERACAO WHERE "
         "CODI = 10",
         {{"GetEstoque", {"result[0].Q.DESCRICAO"}}}},
        {"a section more",
         "INSERT INTO secao (CODSEC, NMESEC) VALUES (9, 'Outra')",
         {{"ConfereSenha", {"result[0]"}}}},
    };
    for (const auto& c : cases) {
        seed();
        candidate_sql().execute(c.change);
        Rig rig(methods_, shadow_settings(), primary_->port());
        HttpClient proxied(rig.port());
        for (const char* call : kReads) proxied.call(path(call));
        rig.settle();
        EXPECT_EQ(rig.differences(), c.differences) << c.what << "\n" << rig.json().dump(2);
        EXPECT_EQ(rig.report().totals("").compared, std::size(kReads)) << c.what;
        const auto report = rig.json();
        for (const auto& m : report["methods"]) {
            for (const auto& d : m["differences"]) {
                ASSERT_FALSE(d["samples"].empty()) << c.what;
                const std::string request = d["samples"][0]["request"];
                // The request is shown, its password never.
                EXPECT_EQ(request.find("segredo"), std::string::npos) << request;
                if (m["method"] == "ConfereSenha") {
                    EXPECT_EQ(request, "GET ConfereSenha(Usuario=\"ana\", Senha=***)");
                }
            }
        }
        if (std::string_view(c.what) == "a price") {
            // The closing note's sample: the method of the changed price, as the report has it.
            for (const auto& m : report["methods"]) {
                if (m["method"] == "GetPrecoCusto") std::cout << m.dump(2) << "\n";
            }
        }
    }
}

// A candidate in front of which calls go nowhere: it takes the connection and holds it, or
// answers every request with a page of its own.
class FaultyCandidate {
  public:
    enum class Mode { Hold, Fail };
    explicit FaultyCandidate(Mode mode)
        : mode_(mode), acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        accept();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~FaultyCandidate() {
        ioc_.stop();
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    std::size_t requests() const { return requests_.load(); }

  private:
    struct Conn {
        explicit Conn(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        std::string buffer;
    };
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
            if (ec) return;
            auto c = std::make_shared<Conn>(std::move(s));
            held_.push_back(c);
            read(c);
            accept();
        });
    }
    void read(const std::shared_ptr<Conn>& c) {
        net::async_read_until(c->socket, net::dynamic_buffer(c->buffer), "\r\n\r\n",
                              [this, c](boost::system::error_code ec, std::size_t) {
                                  if (ec) return;
                                  ++requests_;
                                  if (mode_ == Mode::Hold) return;  // never answered
                                  static const std::string page =
                                      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: "
                                      "text/html\r\nContent-Length: 17\r\nConnection: "
                                      "close\r\n\r\n<html>busy</html>";
                                  net::async_write(c->socket, net::buffer(page),
                                                   [c](boost::system::error_code, std::size_t) {
                                                       boost::system::error_code ignored;
                                                       c->socket.shutdown(
                                                           tcp::socket::shutdown_both, ignored);
                                                   });
                              });
    }

    Mode mode_;
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::vector<std::shared_ptr<Conn>> held_;
    std::atomic<std::size_t> requests_{0};
    std::thread thread_;
};

TEST_F(CompareTest, ACandidateThatFailsHoldsNoClientUpAndIsCounted) {
    constexpr int kCalls = 40;
    std::unique_ptr<FaultyCandidate> hold, fail;
    struct Case {
        const char* what;
        std::function<unsigned short()> candidate;
    };
    const Case cases[] = {
        {"stopped", [] { return free_port(); }},
        {"holding every call",
         [&] {
             hold = std::make_unique<FaultyCandidate>(FaultyCandidate::Mode::Hold);
             return hold->port();
         }},
        {"answering errors",
         [&] {
             fail = std::make_unique<FaultyCandidate>(FaultyCandidate::Mode::Fail);
             return fail->port();
         }},
    };
    for (const auto& c : cases) {
        auto settings = shadow_settings(c.candidate());
        settings.workers = 1;
        settings.queue_limit = 4;
        settings.candidate_timeout = 300ms;
        Rig rig(methods_, settings, primary_->port());
        // The client's calls end while the held candidate still has every one of its own
        // unanswered: the client never waits for it.
        std::atomic<int> done{0};
        std::atomic<int> unlike{0};
        std::thread client([&] {
            HttpClient proxied(rig.port());
            HttpClient direct(primary_->port());
            for (int i = 0; i < kCalls; ++i) {
                const char* call = kReads[static_cast<std::size_t>(i) % std::size(kReads)];
                const auto through = proxied.call(path(call));
                direct.session = proxied.session;
                if (comparable(through) != comparable(direct.call(path(call)))) ++unlike;
                ++done;
            }
        });
        EXPECT_TRUE(wait_until([&] { return done.load() == kCalls; })) << c.what;
        client.join();
        EXPECT_EQ(unlike.load(), 0) << c.what;
        rig.settle();
        const auto all = rig.report().totals("");
        EXPECT_EQ(all.seen, static_cast<std::uint64_t>(kCalls)) << c.what;
        EXPECT_EQ(all.compared, 0u) << c.what << rig.json().dump(2);
        EXPECT_EQ(all.failed + all.skipped, static_cast<std::uint64_t>(kCalls)) << c.what;
        EXPECT_GT(all.failed, 0u) << c.what;
    }
    EXPECT_GT(hold->requests(), 0u);
    EXPECT_GT(fail->requests(), 0u);
}

// A primary that answers every request with the same bytes, written as few servers write them;
// with `then_close` it closes the connection after each answer.
class CannedPrimary {
  public:
    CannedPrimary(std::string answer, bool then_close)
        : answer_(std::move(answer)),
          then_close_(then_close),
          acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            for (;;) {
                boost::system::error_code ec;
                tcp::socket s(ioc_);
                acceptor_.accept(s, ec);
                if (ec || stopping_) return;
                serve(s);
            }
        });
    }
    ~CannedPrimary() {
        stopping_ = true;
        boost::system::error_code ignored;
        tcp::socket poke(ioc_);
        poke.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

  private:
    void serve(tcp::socket& s) {
        std::string buffer;
        for (;;) {
            boost::system::error_code ec;
            const std::size_t n = net::read_until(s, net::dynamic_buffer(buffer), "\r\n\r\n", ec);
            if (ec) return;
            buffer.erase(0, n);
            net::write(s, net::buffer(answer_), ec);
            if (ec || then_close_) return;
        }
    }

    std::string answer_;
    bool then_close_;
    std::atomic<bool> stopping_{false};
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

TEST_F(CompareTest, TheClientGetsThePrimarysBytesAsTheyWereWritten) {
    struct Case {
        const char* what;
        std::string answer;
        bool then_close;
    };
    const Case cases[] = {
        {"chunked, lowercase names",
         "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ntransfer-encoding: chunked\r\n"
         "\r\n5;x=1\r\n{\"res\r\nd\r\nult\":[\"abc\"]}\r\n0\r\n\r\n",
         false},
        {"a length written loosely, a reason of its own",
         "HTTP/1.1 200 Fine Thanks\r\nContent-Type:application/json\r\nContent-Length:   18  \r\n"
         "X-Odd:  two  spaces \r\n\r\n{\"result\":[\"abc\"]}",
         false},
        {"no length, ended by closing",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
         "{\"result\":[\"abc\"]}",
         true},
    };
    for (const auto& c : cases) {
        CannedPrimary primary(c.answer, c.then_close);
        Rig rig(methods_, shadow_settings(), primary.port());
        net::io_context ioc;
        tcp::socket client(ioc);
        client.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), rig.port()));
        const std::string request =
            "GET /datasnap/rest/TSM/EchoString/abc HTTP/1.1\r\nHost: proxy\r\n\r\n";
        // Two requests on one connection where the primary keeps it, one where it closes.
        for (int i = 0; i < (c.then_close ? 1 : 2); ++i) {
            net::write(client, net::buffer(request));
            std::string got(c.answer.size(), '\0');
            boost::system::error_code ec;
            net::read(client, net::buffer(got), ec);
            EXPECT_FALSE(ec) << c.what << ": " << ec.message();
            EXPECT_EQ(got, c.answer) << c.what;
        }
        if (c.then_close) {
            // The client's connection closes as the primary's did, with nothing more on it.
            char more = 0;
            boost::system::error_code ec;
            EXPECT_EQ(client.read_some(net::buffer(&more, 1), ec), 0u) << c.what;
            EXPECT_EQ(ec, net::error::eof) << c.what;
        }
        rig.settle();
        EXPECT_EQ(rig.report().totals("EchoString").seen, c.then_close ? 1u : 2u) << c.what;
        EXPECT_EQ(rig.report().totals("EchoString").failed, 0u) << c.what << rig.json().dump(2);
    }
}

TEST_F(CompareTest, TheServersTimeIsLearnedAsNoiseNotReportedAsADifference) {
    auto settings = shadow_settings();
    settings.noise_first = 2;
    settings.noise_every = 0;
    Rig rig(methods_, settings, primary_->port());
    HttpClient proxied(rig.port());
    for (int i = 0; i < 4; ++i) {
        proxied.call(path("HoraServidor"));
        proxied.call(path("EchoString/abc"));
    }
    rig.settle();
    // The second answers come a little over a second after the first.
    ASSERT_TRUE(wait_until([&] { return !rig.report().noise_fields("HoraServidor").empty(); }))
        << rig.json().dump(2);
    EXPECT_EQ(rig.report().noise_fields("HoraServidor"), std::set<std::string>{"result[0]"});
    EXPECT_TRUE(rig.report().noise_fields("EchoString").empty());
    const auto t = rig.report().totals("HoraServidor");
    EXPECT_EQ(t.compared, 4u);
    EXPECT_EQ(t.different, 0u) << rig.json().dump(2);
    EXPECT_EQ(rig.differences().count("HoraServidor"), 0u);
}

TEST_F(CompareTest, MirroredWritesAreComparedWithTheirEffectOnBothDatabases) {
    auto settings = shadow_settings();
    settings.mirror_writes = true;
    Rig rig(methods_, settings, primary_->port());
    HttpClient proxied(rig.port());
    ASSERT_EQ(insert_section(proxied, "2", "Brinquedos").status, 200u);
    rig.settle();
    proxied.call(path("ConfereSenha/ana/segredo"));  // reads what the write stored
    rig.settle();
    // A write the candidate's database refuses: its section 3 is there already.
    candidate_sql().execute("INSERT INTO secao (CODSEC, NMESEC) VALUES (3, 'Antiga')");
    ASSERT_EQ(insert_section(proxied, "3", "Nova").status, 200u);
    rig.settle();

    const auto writes = rig.report().totals("GetInsDelSecao");
    EXPECT_EQ(writes.compared, 2u) << rig.json().dump(2);
    EXPECT_EQ(writes.equal, 1u) << rig.json().dump(2);
    EXPECT_EQ(writes.different, 1u) << rig.json().dump(2);
    EXPECT_EQ(rig.report().totals("ConfereSenha").equal, 1u) << rig.json().dump(2);
    const auto primary_rows = section_rows(primary_sql());
    EXPECT_EQ(primary_rows, "1 Papelaria\n2 Brinquedos\n3 Nova\n");
    EXPECT_EQ(section_rows(candidate_sql()), "1 Papelaria\n2 Brinquedos\n3 Antiga\n");
}

}  // namespace
}  // namespace quorvi::test
