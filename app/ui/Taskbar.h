#pragma once
// Windows only: keeps a top-level widget off the taskbar by giving its native
// window a hidden owner, also after Qt re-creates that window.

class QWidget;

namespace Platform {

// The widget keeps its caption, its boxes and its place in Alt+Tab.
void keepOffTaskbar(QWidget *window);

} // namespace Platform
