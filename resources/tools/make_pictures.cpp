// Draws the program's own pictures: the splash picture (400 x 300, 24-bit, and at twice and
// three times that for screens of 200 and 300 %, splash@2x.png and splash@3x.png) and the
// application icon (a 2 x 2 field with three numbered tiles and a free cell): 48 x 48 for
// the windows, and the desktop's icons in the hicolor theme: PNG from 16 to 256 pixels
// (16, 22 and 24 drawn pixel by pixel for their size, the larger ones from the shapes of
// the 48-pixel icon) and a scalable SVG drawn from the same shapes.
// Usage: make_pictures <pictures folder> <icon theme folder>
//        (resources/images and resources/icons/hicolor)
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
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
// and 56 to 342 across, and a small white credit line at the bottom right; drawn for a
// screen of `scale` pixels to the picture's pixel.
QImage Splash(int scale) {
  QImage image(400 * scale, 300 * scale, QImage::Format_RGB888);
  image.fill(QColor(128, 64, 0));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);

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

  // The small credit in whole pixels at 100 %, where smoothing would blur it; finer screens
  // have the pixels for smooth letters.
  p.setRenderHint(QPainter::Antialiasing, scale > 1);
  p.setRenderHint(QPainter::TextAntialiasing, scale > 1);
  p.setFont(Face(11, false));
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(195, 284, 200, 14), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("© Команда «Клетоград», 2026"));
  p.end();
  return image;
}

// The icon's shapes on a square of 48 units.
const QColor kFrame(60, 40, 20), kFloor(110, 80, 50), kEdge(120, 70, 0), kDigit(90, 20, 0);
const QColor kFaceLight(255, 236, 150), kFaceDark(230, 170, 40);
constexpr int kDigitPixels = 14;
const char* const kNumbers[4] = {"1", "2", "3", nullptr};  // the last cell is free

QRectF Cell(int cell) { return QRectF(3 + (cell % 2) * 21 + 1, 3 + (cell / 2) * 21 + 1, 19, 19); }

void PaintIcon(QPainter& p) {
  // The field: a dark frame around four cells of 21 units.
  p.setPen(Qt::NoPen);
  p.setBrush(kFrame);
  p.drawRoundedRect(QRectF(0.5, 0.5, 47, 47), 4, 4);
  p.setBrush(kFloor);
  p.drawRect(QRectF(3, 3, 42, 42));
  for (int cell = 0; cell < 4; ++cell) {
    const QRectF r = Cell(cell);
    if (kNumbers[cell] == nullptr) continue;  // the free cell shows the field's floor
    QLinearGradient face(r.topLeft(), r.bottomRight());
    face.setColorAt(0, kFaceLight);
    face.setColorAt(1, kFaceDark);
    p.setBrush(face);
    p.setPen(QPen(kEdge, 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(kDigit);
    p.setFont(Face(kDigitPixels, true));
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(kNumbers[cell]));
  }
}

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 48.0, size / 48.0);
  PaintIcon(p);
  p.end();
  return image;
}

// The small icons are drawn pixel by pixel for their size, not scaled down: the same field
// of three tiles and a free cell, every edge on the pixel grid, the digits from a bitmap
// font. Each tile has a light top and left edge and a darker bottom and right edge, so
// that tiles side by side stay apart without a gap; the free cell looks sunk in.
struct Glyphs {
  int width, height;
  const char* const rows[3][7];  // '#' marks a pixel of the digits 1, 2 and 3
};
const Glyphs kGlyphs3x5 = {3,
                           5,
                           {{".#.", "##.", ".#.", ".#.", "###"},
                            {"##.", "..#", ".#.", "#..", "###"},
                            {"##.", "..#", ".#.", "..#", "##."}}};
const Glyphs kGlyphs5x7 = {5,
                           7,
                           {{"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
                            {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
                            {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}}};

struct PixelLayout {
  int size;    // of the icon
  int margin;  // floor between the frame and the tiles
  int tile;    // side of a tile, its edges included
  int gap;     // floor between two tiles
  const Glyphs* glyphs;
};
// Sides: frame 1, margin, tile, gap, tile, margin, frame 1.
const PixelLayout kPixelLayouts[] = {
    {16, 0, 7, 0, &kGlyphs3x5},  // face 5 x 5: a 3 x 5 digit
    {22, 0, 9, 2, &kGlyphs5x7},  // face 7 x 7: a 5 x 7 digit
    {24, 1, 9, 2, &kGlyphs5x7},
};

QColor Mix(const QColor& a, const QColor& b) {
  return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

QImage PixelIcon(const PixelLayout& l) {
  QImage image(l.size, l.size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);  // no antialiasing: whole pixels only
  const int n = l.size;
  p.fillRect(0, 0, n, n, kFrame);
  p.fillRect(1, 1, n - 2, n - 2, kFloor);
  // Rounded corners: the corner pixels are left out, a larger icon also rounds the inside.
  for (const QPoint corner :
       {QPoint(0, 0), QPoint(n - 1, 0), QPoint(0, n - 1), QPoint(n - 1, n - 1)}) {
    image.setPixelColor(corner, Qt::transparent);
    if (n >= 24) {
      const int dx = corner.x() == 0 ? 1 : -1, dy = corner.y() == 0 ? 1 : -1;
      image.setPixelColor(corner + QPoint(dx, 0), Qt::transparent);
      image.setPixelColor(corner + QPoint(0, dy), Qt::transparent);
      image.setPixelColor(corner + QPoint(dx, dy), kFrame);
    }
  }
  const QColor face = Mix(kFaceLight, kFaceDark);
  const int t = l.tile;
  for (int cell = 0; cell < 4; ++cell) {
    const int x = 1 + l.margin + (cell % 2) * (t + l.gap);
    const int y = 1 + l.margin + (cell / 2) * (t + l.gap);
    if (kNumbers[cell] == nullptr) {
      // The free cell: the floor, with a shadow along its top and left.
      p.fillRect(x, y, t, 1, kFrame);
      p.fillRect(x, y, 1, t, kFrame);
      continue;
    }
    p.fillRect(x, y, t, t, face);
    p.fillRect(x, y, t - 1, 1, kFaceLight);
    p.fillRect(x, y, 1, t - 1, kFaceLight);
    p.fillRect(x + 1, y + t - 1, t - 1, 1, kFaceDark);
    p.fillRect(x + t - 1, y + 1, 1, t - 1, kFaceDark);
    // The digit centred on the face (the tile inside its edges).
    const Glyphs& g = *l.glyphs;
    const int left = x + 1 + (t - 2 - g.width) / 2, top = y + 1 + (t - 2 - g.height) / 2;
    for (int row = 0; row < g.height; ++row) {
      for (int col = 0; col < g.width; ++col) {
        if (g.rows[cell][row][col] == '#') image.setPixelColor(left + col, top + row, kDigit);
      }
    }
  }
  p.end();
  return image;
}

QString Rgb(const QColor& c) { return c.name(QColor::HexRgb); }

// Path data of a glyph outline.
QString PathData(const QPainterPath& path) {
  QString d;
  QTextStream out(&d);
  out.setRealNumberPrecision(4);
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      out << 'M' << e.x << ' ' << e.y;
    } else if (e.isLineTo()) {
      out << 'L' << e.x << ' ' << e.y;
    } else if (e.isCurveTo()) {
      const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      out << 'C' << e.x << ' ' << e.y << ' ' << c2.x << ' ' << c2.y << ' ' << end.x << ' ' << end.y;
      i += 2;
    }
  }
  return d;
}

// The same shapes as PaintIcon, the digits as outlines so that no font is needed.
QString IconSvg() {
  QString svg;
  QTextStream out(&svg);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" "
         "viewBox=\"0 0 48 48\">\n"
      << "  <rect x=\"0.5\" y=\"0.5\" width=\"47\" height=\"47\" rx=\"4\" fill=\"" << Rgb(kFrame)
      << "\"/>\n"
      << "  <rect x=\"3\" y=\"3\" width=\"42\" height=\"42\" fill=\"" << Rgb(kFloor) << "\"/>\n";
  const QFont font = Face(kDigitPixels, true);
  const QFontMetricsF metrics(font);
  for (int cell = 0; cell < 4; ++cell) {
    if (kNumbers[cell] == nullptr) continue;
    const QRectF r = Cell(cell);
    const QRectF tile = r.adjusted(0.5, 0.5, -0.5, -0.5);
    out << "  <linearGradient id=\"face" << cell << "\" gradientUnits=\"userSpaceOnUse\" x1=\""
        << r.left() << "\" y1=\"" << r.top() << "\" x2=\"" << r.right() << "\" y2=\"" << r.bottom()
        << "\">"
        << "<stop offset=\"0\" stop-color=\"" << Rgb(kFaceLight) << "\"/>"
        << "<stop offset=\"1\" stop-color=\"" << Rgb(kFaceDark) << "\"/></linearGradient>\n"
        << "  <rect x=\"" << tile.x() << "\" y=\"" << tile.y() << "\" width=\"" << tile.width()
        << "\" height=\"" << tile.height() << "\" rx=\"3\" fill=\"url(#face" << cell
        << ")\" stroke=\"" << Rgb(kEdge) << "\" stroke-width=\"1\"/>\n";
    // Placed as drawText centres a line: by its advance and by ascent plus descent.
    const QString digit = QString::fromLatin1(kNumbers[cell]);
    const qreal x = r.center().x() - metrics.horizontalAdvance(digit) / 2;
    const qreal y =
        r.top() + (r.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
    QPainterPath glyph;
    glyph.addText(x, y, font, digit);
    out << "  <path d=\"" << PathData(glyph) << "\" fill=\"" << Rgb(kDigit) << "\"/>\n";
  }
  out << "</svg>\n";
  return svg;
}

bool SaveIcons(const QString& theme) {
  bool ok = true;
  for (const PixelLayout& layout : kPixelLayouts) {
    const QString dir = theme + QStringLiteral("/%1x%1/apps").arg(layout.size);
    ok = ok && QDir().mkpath(dir) && PixelIcon(layout).save(dir + QStringLiteral("/kletograd.png"));
  }
  for (int size : {32, 48, 64, 128, 256}) {
    const QString dir = theme + QStringLiteral("/%1x%1/apps").arg(size);
    ok = ok && QDir().mkpath(dir) && Icon(size).save(dir + QStringLiteral("/kletograd.png"));
  }
  const QString dir = theme + QStringLiteral("/scalable/apps");
  QFile svg(dir + QStringLiteral("/kletograd.svg"));
  ok = ok && QDir().mkpath(dir) && svg.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
       svg.write(IconSvg().toUtf8()) > 0;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <pictures folder> <icon theme folder>\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString dir = QString::fromLocal8Bit(argv[1]);
  bool ok = Splash(1).save(dir + QStringLiteral("/splash.png")) &&
            Splash(2).save(dir + QStringLiteral("/splash@2x.png")) &&
            Splash(3).save(dir + QStringLiteral("/splash@3x.png")) &&
            Icon(48).save(dir + QStringLiteral("/kletograd.png")) &&
            SaveIcons(QString::fromLocal8Bit(argv[2]));
  if (!ok) std::fprintf(stderr, "cannot write the pictures\n");
  return ok ? 0 : 1;
}
