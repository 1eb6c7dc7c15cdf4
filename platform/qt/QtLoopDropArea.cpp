/*
 * Turns what the user drops on a scroll area, or picks in a folder chooser, into calls to the loop
 * source delegate, and keeps a hint over the viewport while the item count is zero. The
 * constructor installs the object as event filter on the viewport, so drags, drops and resizes
 * reach eventFilter before the viewport itself. The delegate may be null and is checked at each
 * use.
 */
#include "platform/qt/QtLoopDropArea.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

namespace tilebeat {

namespace {

// The local files and folders among what is dragged; remote ones cannot be played.
std::vector<Url> localFiles(const QMimeData* data)
{
    std::vector<Url> files;
    if (!data || !data->hasUrls())
        return files;
    for (const auto& url : data->urls()) {
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    }
    return files;
}

} // namespace

// The area is the parent of this object and of both actions, and its viewport that of the label,
// so Qt deletes them all with the area.
QtLoopDropArea::QtLoopDropArea(QAbstractScrollArea& area)
    : QObject(&area)
    , m_area(area)
    , m_openFolder(new QAction("Open loop folder…", &area))
    , m_bundledLoops(new QAction("Back to the bundled loops", &area))
    , m_hint(new QLabel(area.viewport()))
{
    m_openFolder->setShortcut(QKeySequence::Open);
    m_openFolder->setShortcutContext(Qt::WindowShortcut);
    connect(m_openFolder, &QAction::triggered, this, [this] { chooseFolder(); });
    connect(m_bundledLoops, &QAction::triggered, this, [this] {
        if (m_delegate)
            m_delegate->openBundledLoops();
    });
    area.addAction(m_openFolder);
    area.addAction(m_bundledLoops);
    area.setContextMenuPolicy(Qt::ActionsContextMenu);

    m_hint->setObjectName("emptyHint");
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->hide();

    area.setAcceptDrops(true);
    area.viewport()->setAcceptDrops(true);
    area.viewport()->installEventFilter(this);
}

void QtLoopDropArea::setHint(std::string_view hint)
{
    m_hint->setText(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
    // The visibility is worked out again from the stored count, so a hint set while the area is
    // already empty shows at once and an empty text hides it.
    setItemCount(m_itemCount);
}

void QtLoopDropArea::setItemCount(std::size_t count)
{
    m_itemCount = count;
    m_hint->setVisible(count == 0 && !m_hint->text().isEmpty());
    placeHint();
}

void QtLoopDropArea::placeHint()
{
    // A viewport 400 pixels wide gives a label from 20 with a width of 360.
    m_hint->setGeometry(m_area.viewport()->rect().adjusted(20, 0, -20, 0));
    m_hint->raise();
}

bool QtLoopDropArea::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (m_delegate && !localFiles(drag->mimeData()).empty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        // Returning true keeps the event from the viewport, so the answer given above stands.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto files = localFiles(drop->mimeData());
        if (!m_delegate || files.empty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        m_delegate->openLoops(files);
        return true;
    }
    case QEvent::Resize:
        // The resize still goes on to the viewport afterwards; only the label is fitted here.
        placeHint();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void QtLoopDropArea::chooseFolder()
{
    if (!m_delegate)
        return;
    // Where the loops come from now, else home: the process's working directory means nothing to the user.
    auto inUse = m_delegate->loopFolderInUse();
    auto start = inUse ? QString::fromStdString(*inUse) : QDir::homePath();
    auto folder = QFileDialog::getExistingDirectory(&m_area, "Open loop folder", start);
    // The chooser returns an empty string when the user cancels.
    if (!folder.isEmpty())
        m_delegate->openLoops({ Url(folder.toStdString()) });
}

} // namespace tilebeat
