#include "platform/qt/QtNavigationBar.h"

#include <QHBoxLayout>
#include <QShortcut>

namespace tilebeat {

QtNavigationBar::QtNavigationBar(QWidget* parent)
    : QWidget(parent)
    , m_backButton(new QToolButton(this))
    , m_title(new QLabel(this))
    , m_busyBar(new QProgressBar(this))
    , m_busyIndicator(*m_busyBar)
{
    setObjectName("navigationBar");
    setAttribute(Qt::WA_StyledBackground);
    m_backButton->setObjectName("backButton");
    m_backButton->setText(QString::fromUtf8("\u2039 Back"));
    m_backButton->setAccessibleName("Back");
    // A shortcut of its own rather than the button's, which would show the button pressed for a moment
    // first; it acts while the button shows.
    m_backShortcut = new QShortcut(QKeySequence::Back, m_backButton);
    m_title->setObjectName("navigationTitle");
    m_title->setAlignment(Qt::AlignCenter);
    // A range of 0 to 0 makes the bar show activity without progress.
    m_busyBar->setObjectName("busyIndicator");
    m_busyBar->setRange(0, 0);
    m_busyBar->setTextVisible(false);
    m_busyBar->setFixedWidth(48);
    m_busyBar->setAccessibleName("Loading");
    m_busyBar->hide();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_backButton);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_busyBar);
}

} // namespace tilebeat
