#pragma once
// The program's main window, created from the interface file.

#include <memory>

#include <QQuickWindow>
#include <QRect>

#include "view_controller.h"

namespace tallowick::host {

class MainWindow : public QQuickWindow {
    Q_OBJECT

  public:
    // The content rectangle and style go to the base window unchanged.
    MainWindow(const QRect& contentRect, Qt::WindowFlags style);
    ~MainWindow() override;

    // Run once, when the window has been created from the interface file.
    void awakeFromNib();

    ViewController* viewController() const { return controller_.get(); }

  private:
    void setContentViewController(ViewController* controller);

    std::unique_ptr<ViewController> controller_;
};

} // namespace tallowick::host
