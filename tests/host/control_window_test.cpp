// The control window over a real listener, driven the way an operator drives it. Runs on a
// virtual display of its own (Xvfb), which has no notification area: the tray cases force one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "host/controller.h"
#include "host/controller_window_host.h"
#include "host/window/control_window.h"
#include "http_client.h"
#include "methods/diagnostics/echo.h"
#include "test_env.h"
#include "transport/registry.h"
#include "wait.h"

namespace quorvi::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::free_port;
using test::read_file;

// How long QTest::qWaitFor waits for a state the window is expected to reach.
constexpr int kPatienceMs = static_cast<int>(test::kPatience.count());

// Tries a real bind on the IPv4 wildcard address and reports whether it worked. The error_code
// overloads turn a failure into false instead of an exception. The acceptor closes on return,
// which leaves the port free for the listener under test.
bool port_free(unsigned short port) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc);
    boost::system::error_code ec;
    a.open(boost::asio::ip::tcp::v4(), ec);
    if (!ec) a.bind({boost::asio::ip::tcp::v4(), port}, ec);
    return !ec;
}

// A refused connection and a status other than 200 both count as no answer, so a test can ask this
// of a stopped listener without handling exceptions itself.
bool answers(unsigned short port) {
    try {
        return test::HttpClient(port).request("GET", "/").status == 200;
    } catch (const std::exception&) {
        return false;
    }
}

// What a message box showed before the test answered it.
struct SeenBox {
    // These keep their defaults until a box has been found, so a test that expects a caption or an
    // icon also fails when no box came up.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Answers the next modal message box once it is up: with a key, or with one of its buttons.
class BoxAnswer {
  public:
    // Call this just before the click that opens the box. That click does not return until the box
    // is closed, and the timer set here fires inside the box's own event loop. The polling has no
    // time limit, so use it only where a box is sure to follow; otherwise it would answer a later
    // one. The returned record is shared with the poll and is filled by the time the click
    // returns.
    static std::shared_ptr<SeenBox> with(std::function<void(QMessageBox&)> answer) {
        auto seen = std::make_shared<SeenBox>();
        // The function sits behind a shared pointer so that its own body can hand it to the next
        // timer.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [seen, answer, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                // Another modal widget, none at all, or a box not yet shown: look again in 10 ms.
                QTimer::singleShot(10, *poll);
                return;
            }
            *seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->standardButton(box->defaultButton())};
            // The answer closes the box, so what it showed is copied first.
            answer(*box);
            *poll = nullptr;  // ends the cycle of the function holding itself
        };
        // The timer runs its own copy of the function, so clearing *poll from within the call does
        // not destroy the code being executed.
        QTimer::singleShot(0, *poll);
        return seen;
    }
    // The button must be one the box really has, as button() gives null for others.
    static std::shared_ptr<SeenBox> click(QMessageBox::StandardButton which) {
        return with([which](QMessageBox& box) { box.button(which)->click(); });
    }
    // The key goes to the box and not to a button, so the box itself decides which button Enter or
    // Escape means.
    static std::shared_ptr<SeenBox> key(Qt::Key key) {
        return with([key](QMessageBox& box) { QTest::keyClick(&box, key); });
    }
};

// Gives each test its own directory, registry, controller and window. The browser and the end of
// the process are replaced by records the tests can read.
class ControlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quorvi-window-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run may have had the same process id and left its files behind; an old
        // Srv.ini would change the port the window shows.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A held call is let go by the test, which may be slow to get there on a busy machine.
        settings_.stop_grace = test::kPatience;
        methods::register_echo(registry_);
        controller_.emplace(registry_, settings_);
        host_.emplace(*controller_);
    }
    // Takes things down in the reverse order of building, as the window was given the host and the
    // host the controller. The window goes while opened_ and ended_, which its callbacks write to,
    // still exist, and the directory goes last.
    void TearDown() override {
        window_.reset();
        host_.reset();
        controller_.reset();
        fs::remove_all(dir_);
    }

    fs::path ini() const { return dir_ / "Srv.ini"; }
    // Call before open_window for the window to pick the port up. The temporary stream closes at
    // the end of the statement, so the file is complete on return.
    void write_port(const std::string& port) {
        std::ofstream(ini()) << "[KVT]\nPorta=" << port << "\n";
    }

    // An empty tray leaves the option unset, while true or false forces the presence of a
    // notification area. Showing the window arms the delayed start, so a test that does not want
    // it must stop the timer.
    ControlWindow& open_window(std::optional<bool> tray = std::nullopt) {
        window_ = std::make_unique<ControlWindow>(
            *host_, ControlWindowOptions{
                        .ini = ini(),
                        .open_url = [this](const QUrl& url) { opened_.push_back(url); },
                        .end_process = [this] { ++ended_; },
                        .tray_available = tray,
                    });
        window_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get(), kPatienceMs));
        return *window_;
    }
    // Finds a child by object name and type. The check is an EXPECT because ASSERT cannot be used
    // in a function that returns a value; a missing part therefore still comes back as null.
    template <typename T>
    T* part(const char* name) {
        auto* found = window_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* start() { return part<QPushButton>("ButtonStart"); }
    QPushButton* stop() { return part<QPushButton>("ButtonStop"); }
    QLineEdit* port_field() { return part<QLineEdit>("EditPort"); }
    QTimer* timer() { return part<QTimer>("Timer1"); }
    QAction* menu_item() { return part<QAction>("Restaurar1"); }
    QSystemTrayIcon* tray_icon() { return part<QSystemTrayIcon>("TrayIcon1"); }

    // Starts at once, without waiting for the timer.
    unsigned short start_now() {
        const auto port = free_port();
        port_field()->setText(QString::number(port));
        // Stopped before the click so that the delayed start cannot come on top of this one.
        timer()->stop();
        QTest::mouseClick(start(), Qt::LeftButton);
        EXPECT_TRUE(controller_->running());
        return port;
    }
    // Needs a running listener and a window on screen, so callers bring the window back first:
    // starting hides it.
    void confirm_stop() {
        auto seen = BoxAnswer::click(QMessageBox::Yes);
        QTest::mouseClick(stop(), Qt::LeftButton);
        // The stop goes on after the click has returned, so its end has to be waited for before
        // the controller is asked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window_->stopping(); }, kPatienceMs));
        EXPECT_FALSE(controller_->running());
    }

    transport::Registry registry_;
    ServerSettings settings_;
    // Optional, so that SetUp can build the controller after the settings are filled in and
    // TearDown can choose when it goes.
    std::optional<Controller> controller_;
    std::optional<ControllerWindowHost> host_;
    std::unique_ptr<ControlWindow> window_;
    fs::path dir_;
    std::vector<QUrl> opened_;
    int ended_ = 0;
};

TEST_F(ControlWindowTest, ShowsItsPartsAsTheOperatorKnowsThem) {
    auto& w = open_window();
    EXPECT_EQ(w.windowTitle(), "Servidor [Quorvi Tecnologia 2.5.2]");
    EXPECT_EQ(w.size(), QSize(391, 125));
    // This is the family the window asks for; Tahoma need not be installed on the machine.
    EXPECT_EQ(w.font().family(), "Tahoma");
    EXPECT_EQ(w.font().pointSize(), 8);
    // Read as a property, so the test does not depend on the widget class of the label.
    EXPECT_EQ(part<QWidget>("Label1")->property("text").toString(), "Port");
    EXPECT_EQ(start()->text(), "Start");
    EXPECT_EQ(stop()->text(), "Stop");
    EXPECT_EQ(part<QPushButton>("ButtonOpenBrowser")->text(), "Open Browser");
    EXPECT_TRUE(start()->isEnabled());
    EXPECT_TRUE(stop()->isEnabled());  // until the first start or stop
    EXPECT_EQ(port_field()->text(), "8080");
    EXPECT_EQ(menu_item()->text(), "Minimizar");
    EXPECT_FALSE(tray_icon()->isVisible());
    EXPECT_TRUE(timer()->isActive());
    EXPECT_TRUE(timer()->isSingleShot());
    EXPECT_EQ(timer()->interval(), 2000);
    // A missing settings file is written with the port shown.
    EXPECT_EQ(read_file(ini()), "[KVT]\nPorta=8080\n");

    // Saved beside the binaries and not in dir_, which TearDown deletes.
    const fs::path shot = test::bin_dir() / "screenshots" / "control-window.png";
    fs::create_directories(shot.parent_path());
    ASSERT_TRUE(w.grab().save(QString::fromStdString(shot.string())));
    std::cout << "screenshot: " << shot.string() << std::endl;
    timer()->stop();
}

// "9090" stands for the operator's port; another free one serves when 9090 is taken here.
TEST_F(ControlWindowTest, TheTimerStartsTheListenerOnThePortOfTheSettingsFile) {
    const unsigned short port = port_free(9090) ? 9090 : free_port();
    write_port(std::to_string(port));
    // Read before the window exists, so the measured span can only be longer than the timer's own.
    // With an interval of 2000 ms, 5% is 100 ms, which gives the lower bound of 1900 below.
    const auto before_show = std::chrono::steady_clock::now();
    auto& w = open_window();
    EXPECT_EQ(port_field()->text(), QString::number(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->running(); }, kPatienceMs));
    // 1900: the timer may fire up to 5% early.
    EXPECT_GE(std::chrono::steady_clock::now() - before_show, 1900ms);
    EXPECT_EQ(controller_->port(), port);
    EXPECT_TRUE(answers(port));
    EXPECT_FALSE(timer()->isActive());
    EXPECT_FALSE(start()->isEnabled());
    EXPECT_TRUE(stop()->isEnabled());
    EXPECT_TRUE(w.hidden_away());
    EXPECT_EQ(menu_item()->text(), "Restaurar a Aplicação");
    EXPECT_EQ(read_file(ini()), "[KVT]\nPorta=" + std::to_string(port) + "\n");
}

TEST_F(ControlWindowTest, StopAsksFirstAndOnlyYesStops) {
    open_window();
    const auto port = start_now();
    struct Case {
        const char* answer;
        std::function<std::shared_ptr<SeenBox>()> give;
        bool keeps_running;
    };
    // The order matters: the three refusals leave the listener running for the next case, and Yes
    // comes last because it ends it.
    const Case cases[] = {
        {"No", [] { return BoxAnswer::click(QMessageBox::No); }, true},
        {"Enter, No being the default", [] { return BoxAnswer::key(Qt::Key_Return); }, true},
        {"Escape", [] { return BoxAnswer::key(Qt::Key_Escape); }, true},
        {"Yes", [] { return BoxAnswer::click(QMessageBox::Yes); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        window_->showNormal();
        // Bringing the hidden window back arms the timer. It is stopped here so that the check
        // after the loop shows whether the question itself armed it.
        timer()->stop();
        auto seen = c.give();
        QTest::mouseClick(stop(), Qt::LeftButton);
        EXPECT_EQ(seen->text, "Parar o Servidor ?");
        EXPECT_EQ(seen->caption, "Quorvi - Servidor de Dados");
        EXPECT_EQ(seen->icon, QMessageBox::Question);
        EXPECT_EQ(seen->buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(seen->default_button, QMessageBox::No);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->stopping(); }, kPatienceMs));
        EXPECT_EQ(controller_->running(), c.keeps_running);
        // Asks over HTTP as well, so the result does not rest on the controller's own word.
        EXPECT_EQ(answers(port), c.keeps_running);
        EXPECT_EQ(start()->isEnabled(), !c.keeps_running);
        EXPECT_EQ(stop()->isEnabled(), c.keeps_running);
        EXPECT_FALSE(window_->hidden_away());  // Stop leaves the window where it is
    }
    // Coming back from the question does not arm the delayed start again.
    EXPECT_FALSE(timer()->isActive());
}

TEST_F(ControlWindowTest, StopEndsEverySession) {
    open_window();
    const auto port = start_now();
    test::HttpClient client(port);
    const auto first = client.request("GET", "/datasnap/rest/TSM/EchoString/x");
    ASSERT_FALSE(first.session().empty());
    // Makes sure there is a session to end; without it the zero after the stop would prove
    // nothing.
    ASSERT_EQ(controller_->sessions().size(), 1u);
    window_->showNormal();
    confirm_stop();
    EXPECT_EQ(controller_->sessions().size(), 0u);
}

// Stopping waits for running calls; the window keeps answering the operator meanwhile.
TEST_F(ControlWindowTest, StopWaitsForARunningCallWithoutHoldingTheWindow) {
    // Shared between the thread that runs the handler and the test's own, hence atomic.
    std::atomic<bool> held = false, released = false;
    // Added after the controller was built from the registry but before the listener starts.
    registry_.add({.name = "Hold",
                   .params = {},
                   .result = transport::ResultType::String,
                   .handler = [&](transport::Invocation&) -> transport::Result {
                       held = true;
                       while (!released) std::this_thread::sleep_for(5ms);
                       return std::string("done");
                   }});
    open_window();
    const auto port = start_now();
    std::string answer;
    std::thread caller(
        [&] { answer = test::HttpClient(port).request("GET", "/datasnap/rest/TSM/Hold").body; });
    // A failed ASSERT returns from the test early. Without this guard the handler would loop for
    // ever and destroying a joinable thread would end the process. Being declared last, it runs
    // before the flags and the thread are destroyed.
    struct ReleaseOnExit {
        std::atomic<bool>& released;
        std::thread& caller;
        ~ReleaseOnExit() {
            released = true;
            if (caller.joinable()) caller.join();
        }
    } release_on_exit{released, caller};
    // Stop must be pressed while the call is really inside the handler, not while it is still on
    // its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, kPatienceMs));
    window_->showNormal();
    timer()->stop();

    auto seen = BoxAnswer::click(QMessageBox::Yes);
    QTest::mouseClick(stop(), Qt::LeftButton);
    EXPECT_TRUE(window_->stopping());
    EXPECT_FALSE(start()->isEnabled());
    EXPECT_FALSE(stop()->isEnabled());
    // Events still flow while the call runs: the stop is not on this thread.
    bool event_ran = false;
    QTimer::singleShot(0, [&] { event_ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return event_ran; }, kPatienceMs));
    // Still true for certain, since the handler cannot return before released is set.
    EXPECT_TRUE(window_->stopping());

    released = true;
    // The join also makes it safe to read answer, which the other thread writes. The full body
    // shows that the call was allowed to finish.
    caller.join();
    EXPECT_EQ(answer, R"({"result":["done"]})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window_->stopping(); }, kPatienceMs));
    EXPECT_FALSE(controller_->running());
    EXPECT_TRUE(start()->isEnabled());
    EXPECT_FALSE(stop()->isEnabled());
}

TEST_F(ControlWindowTest, ClosingHidesWhileRunningAndEndsTheProcessWhenStopped) {
    auto& w = open_window();
    start_now();
    w.showNormal();
    // close() returns false when the window refuses the close event, which here means it hid
    // instead.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.hidden_away());
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(controller_->running());

    w.showNormal();
    timer()->stop();
    confirm_stop();
    EXPECT_TRUE(w.close());
    // The end_process callback only counts, so the test process lives on.
    EXPECT_EQ(ended_, 1);
}

TEST_F(ControlWindowTest, APortThatCannotServeIsReportedAndNothingChanges) {
    boost::asio::io_context ioc;
    // Port 0 lets the system pick a free port, and the acceptor holds it until the test ends, so
    // the window cannot have it.
    boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::tcp::v6(), 0});
    const std::string taken_port = std::to_string(taken.local_endpoint().port());
    struct Case {
        std::string port;
        std::string message;
    };
    const Case cases[] = {
        {"80x", "'80x' is not a valid integer value"},
        {taken_port, "Could not bind socket on port " + taken_port},
    };
    open_window();
    timer()->stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        port_field()->setText(QString::fromStdString(c.port));
        auto seen = BoxAnswer::click(QMessageBox::Ok);
        QTest::mouseClick(start(), Qt::LeftButton);
        EXPECT_EQ(seen->icon, QMessageBox::Critical);
        // Compares the beginning only, leaving room for further detail after the message.
        EXPECT_TRUE(seen->text.toStdString().starts_with(c.message)) << seen->text.toStdString();
        EXPECT_FALSE(controller_->running());
        EXPECT_TRUE(start()->isEnabled());
        // Both buttons stay enabled as in a fresh window: a failed start does not count as the
        // first one.
        EXPECT_TRUE(stop()->isEnabled());
        EXPECT_FALSE(window_->hidden_away());
    }
}

TEST_F(ControlWindowTest, OpenBrowserStartsWhenStoppedAndOpensTheLocalAddress) {
    auto& w = open_window();
    timer()->stop();
    const auto port = free_port();
    const QString address = "http://localhost:" + QString::number(port);
    port_field()->setText(QString::number(port));
    auto* open_browser = part<QPushButton>("ButtonOpenBrowser");

    QTest::mouseClick(open_browser, Qt::LeftButton);
    EXPECT_TRUE(controller_->running());
    EXPECT_TRUE(w.hidden_away());
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl(address));

    // While running the window stays as it is.
    w.showNormal();
    timer()->stop();
    // The listener already runs, so this click opens the address again without another start,
    // which would have hidden the window.
    QTest::mouseClick(open_browser, Qt::LeftButton);
    EXPECT_FALSE(w.hidden_away());
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], QUrl(address));
}

// The menu item hides and shows by its caption; the window goes to the notification area when
// there is one and is minimised otherwise.
TEST_F(ControlWindowTest, TheMenuCaptionFollowsHidingAndShowing) {
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "notification area" : "no notification area");
        auto& w = open_window(tray);
        timer()->stop();
        auto* item = menu_item();
        EXPECT_EQ(part<QMenu>("PopupMenu1")->actions(), QList<QAction*>{item});
        if (tray) {
            EXPECT_EQ(tray_icon()->contextMenu(), part<QMenu>("PopupMenu1"));
        }

        // The window is already on screen, yet the first caption takes the showing path: nothing
        // is hidden, and only the caption changes.
        item->trigger();  // "Minimizar" shows
        EXPECT_FALSE(w.hidden_away());
        EXPECT_EQ(item->text(), "Minimizar para a bandeja");

        item->trigger();
        EXPECT_TRUE(w.hidden_away());
        // With a notification area the window disappears altogether; without one it stays visible
        // to Qt but minimised.
        EXPECT_EQ(w.isVisible(), !tray);
        EXPECT_EQ(w.isMinimized(), !tray);
        EXPECT_EQ(tray_icon()->isVisible(), tray);
        EXPECT_EQ(item->text(), "Restaurar a Aplicação");

        if (tray) {
            // The display has no real icon to double-click, so the signal is sent by hand.
            emit tray_icon()->activated(QSystemTrayIcon::DoubleClick);
        } else {
            item->trigger();
        }
        EXPECT_FALSE(w.hidden_away());
        EXPECT_FALSE(tray_icon()->isVisible());
        EXPECT_EQ(item->text(), "Minimizar para a bandeja");
        EXPECT_TRUE(timer()->isActive());  // brought back: the delayed start is armed again
        timer()->stop();
        // Destroys this window before the next round builds its own on the same host and settings
        // file.
        window_.reset();
    }
}

}  // namespace
}  // namespace quorvi::host

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Created after InitGoogleTest, which takes its own flags out of argv first, and before any
    // test, as widgets need an application object.
    QApplication app(argc, argv);
    // The tests close and hide their only window; by default Qt would take the last close as a
    // request to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
