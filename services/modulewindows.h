#pragma once

#include <QString>
#include <functional>

class QWidget;

// Module windows are child windows of the main window, which lives above the
// modules. The main window registers its way of showing them at start-up, so
// that a module can open or bring forward another module's window by key.

// Shows the module window `key` when it exists (bringing it forward),
// otherwise creates it with `create`; a window created with `minimiseOnClose`
// only minimises when closed. Returns the window's widget, or null when none
// was created.
using ModuleWindowHost =
    std::function<QWidget*(const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose)>;

// The main window's host; an empty function removes it.
void SetModuleWindowHost(ModuleWindowHost host);

// Through the registered host. Without one (a module run on its own) the
// window is a top-level window kept by key: closing it only hides it when it
// minimises on close, otherwise destroys it.
QWidget* ShowModuleWindow(const QString& key, const std::function<QWidget*()>& create, bool minimiseOnClose);
