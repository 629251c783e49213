/*
 * Drives the server's listener through WindowHost from a small Qt window that hides while the
 * listener runs. Coming into view arms a single-shot timer, whose timeout takes the same path as
 * the Start button: write the settings file if it is missing, start the listener, hide. Stopping
 * runs on a thread of its own, which queues finish_stop back to the window's thread. Two pieces of
 * state tie these steps together: stopping_ bars a start or a second stop meanwhile, and the
 * enabled state of the Start button tells closeEvent whether to end the process or only hide.
 */
#include "host/window/control_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <utility>

#include "host/window_host.h"

namespace quorvi::host {

namespace {

constexpr const char* kApplicationTitle = "Server";
constexpr const char* kStopQuestion = "Parar o Servidor ?";
constexpr const char* kStopCaption = "Quorvi - Servidor de Dados";

// Returns the widget with its own type, so that creating, naming and placing it fit in one
// assignment.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(x, y, width, height);
    return widget;
}

}  // namespace

// tray_available_ reads options_, not the parameter that was moved from, so options_ must stay
// declared before it in the class.
ControlWindow::ControlWindow(WindowHost& host, ControlWindowOptions options)
    : host_(host),
      options_(std::move(options)),
      tray_available_(options_.tray_available.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
    if (!options_.open_url) {
        options_.open_url = [this](const QUrl& url) {
            // A browser that does not start is only logged; the operator sees no message box.
            if (!QDesktopServices::openUrl(url)) {
                host_.log("no browser could be started for " + url.toString().toStdString());
            }
        };
    }
    if (!options_.end_process) {
        // exit, not quit: quit would ask this window to close, which hides it while running.
        options_.end_process = [] { QCoreApplication::exit(0); };
    }

    setObjectName("frmMain");
    setWindowTitle(kTitle);
    setFont(QFont("Tahoma", 8));
    resize(391, 125);

    label_port_ = place(new QLabel("Port", this), "Label1", 24, 12, 100, 16);
    edit_port_ = place(new QLineEdit("8080", this), "EditPort", 24, 31, 121, 23);
    label_port_->setBuddy(edit_port_);
    button_start_ = place(new QPushButton("Start", this), "ButtonStart", 24, 62, 75, 25);
    button_stop_ = place(new QPushButton("Stop", this), "ButtonStop", 105, 62, 75, 25);
    button_open_browser_ =
        place(new QPushButton("Open Browser", this), "ButtonOpenBrowser", 24, 93, 107, 25);
    connect(button_start_, &QPushButton::clicked, this, [this] { start_clicked(); });
    connect(button_stop_, &QPushButton::clicked, this, [this] { stop_clicked(); });
    connect(button_open_browser_, &QPushButton::clicked, this, [this] { open_browser_clicked(); });

    popup_menu_ = new QMenu(this);
    popup_menu_->setObjectName("PopupMenu1");
    menu_item_ = popup_menu_->addAction("Minimizar");
    menu_item_->setObjectName("Restaurar1");
    connect(menu_item_, &QAction::triggered, this, [this] { menu_item_chosen(); });

    const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(icon);
    tray_icon_ = new QSystemTrayIcon(icon, this);
    tray_icon_->setObjectName("TrayIcon1");
    tray_icon_->setToolTip(kApplicationTitle);
    tray_icon_->setContextMenu(popup_menu_);
    connect(tray_icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick) show_application();
            });

    start_delay_ = new QTimer(this);
    start_delay_->setObjectName("Timer1");
    // Single shot: each time the window comes into view there is one attempt to start, and a
    // failed one is not repeated every two seconds.
    start_delay_->setSingleShot(true);
    start_delay_->setInterval(kStartDelayMs);
    connect(start_delay_, &QTimer::timeout, this, [this] { start_delay_elapsed(); });

    // rect() is in the window's own coordinates, so its centre is the offset from the top left
    // corner: 391 by 125 gives (195, 62), and a screen centre of (959, 519) puts the window at
    // (764, 457).
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    read_settings();
}

ControlWindow::~ControlWindow() {
    // Waits for a stop still in progress: the thread uses this object and host_, and destroying a
    // joinable std::thread terminates the process.
    if (stopper_.joinable()) stopper_.join();
}

// The window comes into view at start and whenever it is brought back: the listener starts
// two seconds later unless it already runs. Switching from another program, or coming back
// from the Stop question, does not count, or a confirmed Stop would undo itself.
void ControlWindow::arm_start_delay() {
    // QTimer::start would restart a running timer, so a delay already under way is left alone and
    // repeated events do not postpone the start.
    if (!start_delay_->isActive()) start_delay_->start();
}

void ControlWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window shown minimised is not in view yet; restoring it arms the timer through
    // changeEvent.
    if (!isMinimized()) arm_start_delay();
}

void ControlWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const bool was_minimized =
        static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    // Changes that leave the minimised flag as it was, such as maximising, need neither the timer
    // nor a new caption.
    if (was_minimized == isMinimized()) return;
    if (was_minimized) arm_start_delay();
    // Minimising stands for hiding where there is no notification area, so the menu follows.
    change_status_window();
}

// The port is the one in the field when the delay ends, so an edit made within the two seconds
// counts. If the listener already runs, start_server returns early and the window stays in view.
void ControlWindow::start_delay_elapsed() {
    edit_port_->setFocus();
    start_clicked();
}

// A missing file is written with the port shown; an existing one is never rewritten.
void ControlWindow::read_settings() {
    try {
        if (std::filesystem::exists(options_.ini)) {
            edit_port_->setText(QString::fromStdString(host_.settings_port(options_.ini)));
        } else {
            host_.create_settings_if_missing(options_.ini, edit_port_->text().toStdString());
        }
    } catch (const std::exception& e) {
        // The window still opens after a failure: settings_port throws before setText is reached,
        // so the field keeps its 8080.
        host_.log(std::string("settings: ") + e.what());
    }
}

void ControlWindow::start_clicked() {
    // Disabling the button is not enough, because the timer also calls this and may fire during a
    // stop.
    if (stopping_) return;
    try {
        host_.create_settings_if_missing(options_.ini, edit_port_->text().toStdString());
    } catch (const std::exception& e) {
        show_error(QString::fromStdString(e.what()));
        return;
    }
    start_server();
}

// True when the listener runs afterwards.
bool ControlWindow::start_server() {
    // Checked here as well because Open Browser stays enabled during a stop and comes here without
    // passing through start_clicked.
    if (stopping_) return false;
    if (host_.running()) return true;
    try {
        // The text goes to the host as typed. With a settings file already present, an edited port
        // is used for the start but not saved.
        host_.start(edit_port_->text().toStdString());
    } catch (const std::exception& e) {
        show_error(QString::fromStdString(e.what()));
        return false;
    }
    // Reached only after a successful start; after an error the buttons stay as they were, the
    // window remains in view and Start can be tried again.
    button_start_->setEnabled(false);
    button_stop_->setEnabled(true);
    hide_application();
    return true;
}

void ControlWindow::stop_clicked() {
    QMessageBox question(QMessageBox::Question, kStopCaption, kStopQuestion,
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName("StopQuestion");
    question.setDefaultButton(QMessageBox::No);
    // exec runs an event loop of its own while the question is open, so stopping_ is read after
    // the answer, not before the question.
    if (question.exec() != QMessageBox::Yes || stopping_) return;

    // Running calls may take up to the stop grace to answer: the window stays responsive
    // meanwhile, with both buttons off until the listener is down.
    stopping_ = true;
    button_start_->setEnabled(false);
    button_stop_->setEnabled(false);
    // Assigning to a std::thread that is still joinable terminates the process, so an earlier one
    // is joined first.
    if (stopper_.joinable()) stopper_.join();
    stopper_ = std::thread([this] {
        host_.stop();
        // Widgets may be touched only from the window's thread, so the stopper queues finish_stop
        // there instead of calling it.
        QMetaObject::invokeMethod(
            this, [this] { finish_stop(); }, Qt::QueuedConnection);
    });
}

// Queuing this call is the last thing the stopper does, so the join hardly waits. Clearing
// stopping_ and enabling Start together makes starting and closing possible again.
void ControlWindow::finish_stop() {
    if (stopper_.joinable()) stopper_.join();
    stopping_ = false;
    button_start_->setEnabled(true);
    button_stop_->setEnabled(false);
}

void ControlWindow::open_browser_clicked() {
    // A listener that has just been started also hides the window; one that already runs leaves it
    // as it is. After a failed start no browser opens.
    if (!start_server()) return;
    options_.open_url(QUrl("http://localhost:" + edit_port_->text()));
}

void ControlWindow::closeEvent(QCloseEvent* event) {
    // Start is disabled from a successful start until finish_stop, so closing during a stop hides
    // the window and lets the stop finish.
    if (button_start_->isEnabled()) {
        event->accept();
        options_.end_process();
        return;
    }
    event->ignore();
    hide_application();
}

void ControlWindow::contextMenuEvent(QContextMenuEvent* event) {
    popup_menu_->popup(event->globalPos());
}

void ControlWindow::hide_application() {
    if (tray_available_) {
        // The icon appears before the window goes, as it is then the operator's way back.
        tray_icon_->show();
        hide();
    } else {
        // No notification area to come back from: the task bar is the way back.
        showMinimized();
    }
    change_status_window();
}

void ControlWindow::show_application() {
    tray_icon_->hide();
    showNormal();
    raise();
    activateWindow();
    change_status_window();
}

void ControlWindow::change_status_window() {
    menu_item_->setText(hidden_away() ? kShowCaption : kHideCaption);
}

void ControlWindow::menu_item_chosen() {
    // The caption decides the action, so the text set by change_status_window is state as well as
    // label, and both must use the same constants.
    if (menu_item_->text() == kHideCaption) {
        hide_application();
    } else {
        show_application();
    }
}

void ControlWindow::show_error(const QString& message) {
    QMessageBox error(QMessageBox::Critical, kApplicationTitle, message, QMessageBox::Ok, this);
    error.setObjectName("ErrorBox");
    error.exec();
}

}  // namespace quorvi::host
