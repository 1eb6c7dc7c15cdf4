#pragma once

// An image view: a label that shows an image scaled to its own size.

#include "platform/qt/QtView.h"

#include <QLabel>
#include <QPixmap>

namespace tilebeat {

class QtImage final : public Image {
public:
    explicit QtImage(QPixmap pixmap)
        : m_pixmap(std::move(pixmap))
    {
    }

    const QPixmap& pixmap() const { return m_pixmap; }

private:
    QPixmap m_pixmap;
};

class QtImageView final : public QtView<QLabel, ImageView> {
public:
    explicit QtImageView(QWidget* parent)
        : QtView(parent)
    {
        setScaledContents(true);
    }

    void setImage(const Image* image) override
    {
        // The same image again draws nothing again.
        if (image && image == m_image)
            return;
        m_image = dynamic_cast<const QtImage*>(image);
        if (m_image)
            setPixmap(m_image->pixmap());
        else
            clear();
    }
    const Image* image() const override { return m_image; }

private:
    const QtImage* m_image = nullptr;
};

} // namespace tilebeat
