/*
 * Builds the about dialog in code, with fixed pixel positions and its own palette, and answers the
 * clicks that close it. The constructor makes the four labels first and then calls FormCreate,
 * which writes the texts through those pointers, so that order must stay. A left press records the
 * widget under the pointer; the release closes the box when it lands on the same widget and
 * ClosesOnClick accepts it. The name label follows the width of the box, while the other labels
 * take the size of their text.
 */
#include "FormAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>

#include "InternetLabel.h"
#include "QtPlatform.h"
#include "VexilGraphics.h"
#include "VexilHelp.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// TColor holds red in its low byte, so this is red 212, green 208 and blue 200.
constexpr TColor kFormColor = 13160660;  // $C8D0D4

// Sizes are in pixels, not points, so that the text keeps step with the pixel positions of the
// labels.
QFont PixelFont(int pixels, bool bold = false) {
  QFont f = QFont();
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void SetTextColor(QWidget* w, TColor color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, TColorToQColor(color));
  w->setPalette(pal);
}

QLabel* PlacedLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  return label;
}

}  // namespace

std::string AboutVersionText(std::string_view shortVersion) {
  return "Version " + std::string(shortVersion);
}

std::string AboutVersionText() {
  return AboutVersionText(ProgramVersionShort());
}

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setObjectName(QStringLiteral("AboutBox"));
  setFont(PixelFont(11));
  {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, TColorToQColor(kFormColor));
    pal.setColor(QPalette::WindowText, TColorToQColor(clBlack));
    setPalette(pal);
    setAutoFillBackground(true);
  }
  // The box is still hidden, so Qt holds the resize event back until it is shown; by then
  // lblAppName, which resizeEvent uses, exists.
  resize(482, 355);
  setSizeGripEnabled(false);

  lblAppName = PlacedLabel(this, "lblAppName", 0, 24);
  lblAppName->setFont(PixelFont(13, true));
  lblAppName->setAlignment(Qt::AlignCenter);
  lblAppName->resize(474, 19);

  lblVersion = PlacedLabel(this, "lblVersion", 12, 87);
  lblCopyRight = PlacedLabel(this, "lblCopyRight", 12, 108);

  lblSite = new TInternetLabel(this);
  lblSite->setObjectName(QStringLiteral("lblSite"));
  lblSite->move(12, 130);
  {
    QFont f = lblSite->font();
    f.setUnderline(true);
    lblSite->setFont(f);
  }
  SetTextColor(lblSite, clRed);
  lblSite->SetLinkHint(true);
  lblSite->SetVisitedColor(clPurple);
  lblSite->SetNotVisitedColor(clBlue);
  lblSite->SetOverColor(clRed);

  FormCreate();

  // Centred on the screen, as the box has no place of its own.
  if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 by 1040 the centres are (959, 519) and (240, 177), so the box goes to
    // (719, 342).
    move(area.center() - rect().center());
  }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate() {
  setWindowTitle(QString::fromUtf8(kAboutCaption));
  const std::string& site = WebLinks().HomePage;
  lblSite->SetLink(site);
  lblSite->setText(QString::fromStdString(site));
  lblSite->adjustSize();
  lblSite->setVisible(!site.empty());
  lblAppName->setText(QString::fromUtf8(kAboutAppName));
  lblVersion->setText(QString::fromStdString(AboutVersionText()));
  // The labels were placed without text, so each needs its size worked out again once the text is
  // set.
  lblVersion->adjustSize();
  lblCopyRight->setText(QString::fromUtf8(kMakerCopyright));
  lblCopyRight->adjustSize();
}

void TAboutBox::CloseAbout() {
  close();
}

bool TAboutBox::ClosesOnClick(const QWidget* target) const {
  return target == nullptr || target == lblVersion || target == lblCopyRight;
}

// Mouse events of the plain labels reach the box, since a label does not take them; the
// link label and the name label have click actions (or none) of their own.
void TAboutBox::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  FPressed = true;
  FPressTarget = childAt(event->position().toPoint());
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event) {
  QDialog::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !FPressed) return;
  FPressed = false;
  QWidget* target = childAt(event->position().toPoint());
  // childAt gives nullptr for the bare background and also for a point outside the box; the rect
  // test keeps a press on the background that is dragged out from closing it.
  if (target == FPressTarget && rect().contains(event->position().toPoint()) &&
      ClosesOnClick(target))
    CloseAbout();
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The name stays centred over the whole width: the label keeps its 4-pixel margin to the
  // right edge.
  lblAppName->resize(qMax(0, width() - (482 - 474)), lblAppName->height());
}

}  // namespace vexil
