/*
 * A label that converts its text between UTF-8 and QString; setText goes by the view's length and
 * needs no terminating null.
 */
#pragma once

#include "platform/qt/QtView.h"

#include <QLabel>

namespace tilebeat {

class QtLabel final : public QtView<QLabel, Label> {
public:
    using QtView::QtView;

    std::string text() const override { return QLabel::text().toStdString(); }
    void setText(std::string_view text) override
    {
        QLabel::setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
};

} // namespace tilebeat
