#pragma once
// The program's own pictures, carried inside the executable.

#include <QIcon>
#include <QPixmap>

namespace orvane {

QIcon AppIcon();
QPixmap AppIconPixmap(int size);
// The picture of the About box.
QPixmap AboutPicture();

}  // namespace orvane
