// Draws the program's own pictures: the splash picture (400 x 300, 24-bit) and the
// application icon (48 x 48, a 2 x 2 field with three numbered tiles and a free cell).
// Usage: make_pictures <folder>   (the folder is resources/images)
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QFont Face(int pixels, bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Brown ground, the title in large yellow letters filling the band from 47 to 223 down
// and 56 to 342 across, and a small white credit line at the bottom right.
QImage Splash() {
  QImage image(400, 300, QImage::Format_RGB888);
  image.fill(QColor(128, 64, 0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QPainterPath title;
  title.addText(0, 0, Face(100, true), QString::fromUtf8("Клетоград"));
  QRectF ink = title.boundingRect();
  const QRectF band(56, 47, 286, 176);
  QTransform fit;
  fit.translate(band.left(), band.top());
  fit.scale(band.width() / ink.width(), band.height() / ink.height());
  fit.translate(-ink.left(), -ink.top());
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 0));
  p.drawPath(fit.map(title));

  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(Face(11, false));
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(195, 284, 200, 14), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("© Команда «Клетоград», 2026"));
  p.end();
  return image;
}

QImage Icon() {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The field: a dark frame around four cells of 21 pixels.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 40, 20));
  p.drawRoundedRect(QRectF(0.5, 0.5, 47, 47), 4, 4);
  p.setBrush(QColor(110, 80, 50));
  p.drawRect(QRectF(3, 3, 42, 42));
  const char* numbers[4] = {"1", "2", "3", nullptr};
  for (int cell = 0; cell < 4; ++cell) {
    QRectF r(3 + (cell % 2) * 21 + 1, 3 + (cell / 2) * 21 + 1, 19, 19);
    if (numbers[cell] == nullptr) continue;  // the free cell shows the field's floor
    QLinearGradient face(r.topLeft(), r.bottomRight());
    face.setColorAt(0, QColor(255, 236, 150));
    face.setColorAt(1, QColor(230, 170, 40));
    p.setBrush(face);
    p.setPen(QPen(QColor(120, 70, 0), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QColor(90, 20, 0));
    p.setFont(Face(14, true));
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(numbers[cell]));
  }
  p.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = Splash().save(dir + QStringLiteral("/splash.png")) &&
            Icon().save(dir + QStringLiteral("/kletograd.png"));
  if (!ok) std::fprintf(stderr, "cannot write the pictures\n");
  return ok ? 0 : 1;
}
