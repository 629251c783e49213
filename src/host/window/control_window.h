#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class QUrl;

namespace quorvi::host {

class WindowHost;

struct ControlWindowOptions {
    std::filesystem::path ini{};  // Srv.ini: the port comes from it; written when missing
    // How the desktop is reached; tests replace them.
    std::function<void(const QUrl&)> open_url{};  // default: the desktop's browser
    std::function<void()> end_process{};          // default: leave the event loop
    std::optional<bool> tray_available{};         // default: ask the desktop
};

// The operator's window over the server's listener: port, Start, Stop, Open Browser, and the
// notification-area icon the window hides to while the listener runs. Its parts carry the
// object names the operator's documentation uses (ButtonStart, EditPort, Timer1, ...).
class ControlWindow : public QWidget {
  public:
    static constexpr int kStartDelayMs = 2000;
    static constexpr const char* kTitle = "Servidor [Quorvi Tecnologia 2.5.2]";
    static constexpr const char* kHideCaption = "Minimizar para a bandeja";
    static constexpr const char* kShowCaption = "Restaurar a Aplicação";

    ControlWindow(WindowHost& host, ControlWindowOptions options);
    ~ControlWindow() override;

    // Hidden to the notification area, or minimised where the desktop has none.
    bool hidden_away() const { return !isVisible() || isMinimized(); }
    bool stopping() const { return stopping_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void read_settings();
    void start_clicked();
    void stop_clicked();
    void open_browser_clicked();
    void start_delay_elapsed();
    bool start_server();
    void finish_stop();
    void hide_application();
    void show_application();
    void change_status_window();
    void menu_item_chosen();
    void arm_start_delay();
    void show_error(const QString& message);

    WindowHost& host_;
    ControlWindowOptions options_;
    bool tray_available_;
    bool stopping_ = false;
    std::thread stopper_;

    QLabel* label_port_;
    QPushButton* button_start_;
    QPushButton* button_stop_;
    QPushButton* button_open_browser_;
    QLineEdit* edit_port_;
    QMenu* popup_menu_;
    QAction* menu_item_;
    QSystemTrayIcon* tray_icon_;
    QTimer* start_delay_;
};

}  // namespace quorvi::host
