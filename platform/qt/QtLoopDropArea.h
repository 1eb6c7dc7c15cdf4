#pragma once

// What a scroll area of tiles takes from the desktop on Qt: local folders and files dropped onto it,
// a context menu with "Open loop folder…" (also Ctrl+O, with the desktop's folder chooser) and "Back
// to the bundled loops", and a hint in its middle while it holds no tiles. Requests go to the loop
// source delegate; without one, drops are refused and the menu does nothing.

#include "platform/ui/LoopDropTarget.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <QObject>

namespace tilebeat {

class QtLoopDropArea final : public QObject {
public:
    explicit QtLoopDropArea(QAbstractScrollArea& area);

    void setDelegate(LoopSourceDelegate* delegate) { m_delegate = delegate; }
    void setHint(std::string_view hint);
    // The hint shows while the area holds no tiles.
    void setItemCount(std::size_t count);

    QAction& openFolderAction() { return *m_openFolder; }
    QAction& bundledLoopsAction() { return *m_bundledLoops; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseFolder();
    void placeHint();

    QAbstractScrollArea& m_area;
    LoopSourceDelegate* m_delegate = nullptr;
    QAction* m_openFolder;
    QAction* m_bundledLoops;
    QLabel* m_hint;
    std::size_t m_itemCount = 0;
};

} // namespace tilebeat
