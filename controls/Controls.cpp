/*
 * Wraps Qt widgets in VCL-style components that register with an owning TForm and fire named
 * handlers. Operator-caused signals and filtered events (clicks, typed text, picks, timer ticks)
 * run handlers through FireUser, which skips empty handlers and stopped windows and runs the rest
 * under the guard. Program setters first compare with the shown value and then call FireProgram,
 * so a handler runs only on a real change and its failures reach the caller. Visibility and
 * enabling go through the form's ProgramChange. Radio buttons and groups lift exclusivity briefly
 * to untick, and TMemo keeps a string list that matches its text blocks line for line.
 */
#include "controls/Controls.h"

#include "controls/Form.h"
#include "controls/Guard.h"
#include "utilities/Exceptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <QValidator>

namespace {

// Removes a widget from whichever layout under root holds it.
bool RemoveFromLayouts(QLayout *layout, QWidget *widget)
{
    // A null layout ends that branch of the search: the widget has no layout, or the item is a
    // widget or spacer rather than a nested layout.
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget) {
            // takeAt removes the item from the layout; deleting the item does not delete the
            // widget, which stays a child of its parent widget.
            delete layout->takeAt(i);
            return true;
        }
        if (RemoveFromLayouts(item->layout(), widget))
            return true;
    }
    return false;
}

// Rejects an edit of the operator that makes the text longer than the limit. A text
// that is already longer (set by the program) may still be shortened, but not grown.
// The shown text is followed through textChanged, which comes after each validation.
class LengthValidator : public QValidator {
public:
    // shown_ starts with the edit's current text, so a longer text already present counts before
    // any textChanged arrives.
    LengthValidator(int length, QLineEdit *edit) : QValidator(edit), length_(length), shown_(edit->text())
    {
        // The connection belongs to the edit, not to setValidator, so shown_ keeps following texts
        // the program sets while the validator is detached.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { shown_ = text; });
    }
    State validate(QString &input, int &) const override
    {
        // Example: limit 5 and a program-set text of 8 characters; an edit producing 7 is accepted
        // (7 ≤ 8) and one producing 9 is rejected; once the text is 4 long, the maximum is 5
        // again.
        return input.size() <= std::max<qsizetype>(length_, shown_.size()) ? Acceptable : Invalid;
    }

private:
    int length_;
    QString shown_;
};

// A check box that reports the release of any mouse button after it has handled it.
class MouseUpCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    std::function<void(QMouseEvent *)> released;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The base class toggles the box first, so `released` sees the new checked state.
        QCheckBox::mouseReleaseEvent(event);
        // Only a release inside the box is reported, so dragging off the box before releasing
        // reports nothing.
        if (released && rect().contains(event->position().toPoint()))
            released(event);
    }
};

// Shared by the label and image filters: only a left-button release inside the widget counts as a
// click, so dragging off and releasing clicks nothing.
bool IsLeftClickRelease(QObject *, QEvent *event, QWidget *widget)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

} // namespace

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TForm *owner, const QString &name) : QObject(nullptr), owner_(owner)
{
    // The objectName is what Name() returns.
    setObjectName(name);
    // Without an owner the component has no QObject parent and nothing takes ownership of it.
    if (owner_)
        owner_->Adopt(this);
}

TComponent::~TComponent() = default;

// A component without an owner never has its events stopped.
bool TComponent::EventsStopped() const { return owner_ && owner_->EventsStopped(); }

void TComponent::FireUser(const TNotifyEvent &event)
{
    // EventsStopped is checked at each firing, so signals that arrive after the window stopped its
    // events run no handler.
    if (event && !EventsStopped())
        Guard::Guarded([&] { event(this); });
}

void TComponent::FireProgram(const TNotifyEvent &event)
{
    // Neither the guard nor the stopped check is applied, so a handler's exception goes to the
    // code that set the value.
    if (event)
        event(this);
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TForm *owner, const QString &name, QWidget *widget, TWinControl *parent)
    : TComponent(owner, name), widget_(widget), parent_(parent)
{
    widget_->setObjectName(name);
    // Children go into the parent's ClientWidget, which a container may point somewhere other than
    // its own Widget().
    if (parent_)
        widget_->setParent(parent_->ClientWidget());
    // The owner maps the widget back to this control; the destructor removes that entry.
    if (owner)
        owner->RegisterWidget(widget_, this);
}

TControl::~TControl()
{
    // widget_ is a QPointer and becomes null once the widget was destroyed, for instance with its
    // parent widget; then there is nothing to unregister.
    if (Owner() && widget_)
        Owner()->UnregisterWidget(widget_);
}

void TControl::SetParent(TWinControl *parent)
{
    // parent is dereferenced below, so it must not be null.
    if (parent == parent_ || !widget_)
        return;
    // Taking the widget out of the old container's layouts keeps that layout from holding an item
    // for a widget it no longer contains.
    if (QWidget *old = widget_->parentWidget())
        RemoveFromLayouts(old->layout(), widget_);
    // Qt hides a widget whose parent changes, so the control's own visibility is read first and
    // restored at the end.
    const bool visible = Visible();
    parent_ = parent;
    widget_->setParent(parent->ClientWidget());
    // Without an adoption layout the widget is reparented but placed in no layout; with one, it
    // goes in first.
    if (parent->AdoptLayout())
        parent->AdoptLayout()->insertWidget(0, widget_);
    widget_->setVisible(visible);
}

// isHidden is the widget's own flag, so a control inside a hidden container still reports itself
// visible.
bool TControl::Visible() const { return widget_ && !widget_->isHidden(); }

void TControl::ProgramChange(const std::function<void()> &change)
{
    if (Owner())
        Owner()->ProgramChange(change);
    else
        change();
}

void TControl::SetVisible(bool visible)
{
    // isHidden() equal to the wanted visibility means the state differs: a hidden widget asked to
    // show gives true == true, so the change is made.
    if (widget_ && widget_->isHidden() == visible)
        ProgramChange([&] { widget_->setVisible(visible); });
}

bool TControl::Enabled() const { return widget_ && widget_->isEnabled(); }

void TControl::SetEnabled(bool enabled)
{
    // Unlike SetVisible, this goes to the form even when the state is unchanged.
    if (widget_)
        ProgramChange([&] { widget_->setEnabled(enabled); });
}

QString TControl::Hint() const { return widget_ ? widget_->toolTip() : QString(); }

void TControl::SetHint(const QString &hint)
{
    if (widget_)
        widget_->setToolTip(hint);
}

void TControl::SetFontColor(const QColor &color)
{
    // The default QColor is invalid, so the first valid color always differs and is applied.
    if (fontColor_ == color || !widget_)
        return;
    fontColor_ = color;
    QPalette palette = widget_->palette();
    // Three roles are set so labels (WindowText), edit fields (Text) and buttons or check boxes
    // (ButtonText) all take the color.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget_->setPalette(palette);
}

void TControl::SetBold(bool bold)
{
    QFont font = widget_->font();
    font.setBold(bold);
    widget_->setFont(font);
}

void TControl::SetHandCursor() { widget_->setCursor(Qt::PointingHandCursor); }

bool TControl::Focused() const
{
    if (!widget_)
        return false;
    // A control outside a window of ours has only Qt's notion of the focus.
    if (!Owner())
        return widget_->hasFocus();
    // The form's active control is used instead of Qt's focus, and it must also be shown and
    // enabled.
    return Owner()->ActiveControl() == this && widget_->isVisible() && widget_->isEnabled();
}

void TControl::Repaint()
{
    // repaint paints immediately, while update would only schedule a paint for the event loop.
    if (widget_)
        widget_->repaint();
}

// ---------------------------------------------------------------- containers

TWinControl::TWinControl(TForm *owner, const QString &name, QWidget *widget, TWinControl *parent)
    : TControl(owner, name, widget, parent)
{
}

TPanel::TPanel(TForm *owner, const QString &name, TWinControl *parent)
    : TWinControl(owner, name, new QWidget, parent)
{
}

TGroupBox::TGroupBox(TForm *owner, const QString &name, TWinControl *parent, const QString &caption)
    : TWinControl(owner, name, new QGroupBox(caption), parent)
{
}

// The cast holds because the constructor created a QGroupBox.
QString TGroupBox::Caption() const { return static_cast<QGroupBox *>(Widget())->title(); }

void TGroupBox::SetCaption(const QString &caption) { static_cast<QGroupBox *>(Widget())->setTitle(caption); }

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TForm *owner, const QString &name, TWinControl *parent, const QString &caption)
    : TControl(owner, name, new QLabel, parent)
{
    // With plain text, characters such as < in a caption are shown as they are and never taken as
    // rich text.
    Label()->setTextFormat(Qt::PlainText);
    // caption_ is still empty here, so an empty caption returns early and the label keeps its
    // empty text.
    SetCaption(caption);
    Widget()->installEventFilter(this);
}

QLabel *TLabel::Label() const { return static_cast<QLabel *>(Widget()); }

void TLabel::SetCaption(const QString &caption)
{
    if (caption == caption_)
        return;
    // caption_ keeps the CR LF form, so Caption() returns exactly what was set while the label
    // shows LF.
    caption_ = caption;
    // Captions use CR LF for their line breaks.
    Label()->setText(QString(caption).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TLabel::SetWordWrap(bool wrap) { Label()->setWordWrap(wrap); }

void TLabel::SetBackgroundColor(const QColor &color)
{
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, color);
    Widget()->setPalette(palette);
    // A child widget does not fill its background by default, so without this the Window color
    // would not be painted.
    Widget()->setAutoFillBackground(true);
}

bool TLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Widget() && IsLeftClickRelease(watched, event, Widget()))
        FireUser(OnClick);
    // Returning false lets the label handle the event as well.
    return false;
}

// ---------------------------------------------------------------- TEdit

TEdit::TEdit(TForm *owner, const QString &name, TWinControl *parent, const QString &text)
    : TControl(owner, name, new QLineEdit(text), parent)
{
    // textEdited comes only from the operator, never from setText, so a program SetText does not
    // run OnChange through here a second time.
    connect(LineEdit(), &QLineEdit::textEdited, this, [this] {
        if (TypingRunsChange)
            FireUser(OnChange);
    });
    Widget()->installEventFilter(this);
}

QLineEdit *TEdit::LineEdit() const { return static_cast<QLineEdit *>(Widget()); }

QString TEdit::Text() const { return LineEdit()->text(); }

void TEdit::ShowText(const QString &text)
{
    // The length limit is for typing only. Validating a longer program text would also
    // mark the edit's input as invalid, after which Qt no longer rejects typed text.
    const QValidator *limit = LineEdit()->validator();
    if (limit)
        LineEdit()->setValidator(nullptr);
    // setText also clears the edit's modified flag, which is what Modified() reports after a
    // program text.
    LineEdit()->setText(text);
    if (limit)
        LineEdit()->setValidator(limit);
}

void TEdit::SetText(const QString &text)
{
    // An equal text neither changes the edit nor runs OnChange.
    if (text == LineEdit()->text())
        return;
    ShowText(text);
    FireProgram(OnChange);
}

bool TEdit::Modified() const { return LineEdit()->isModified(); }

void TEdit::DoEnter()
{
    // Each entry, including the one Return triggers after finishing, saves the text to return to,
    // so the restore point becomes the finished value.
    enteredText_ = Text();
    TControl::DoEnter();
}

void TEdit::DoLeaveUnfinished()
{
    // What the operator typed was never finished: the edit shows again what it showed
    // before, which is no change of its value, so no change handler runs; nor is the text
    // the operator's any longer (Modified).
    ShowText(enteredText_);
    TControl::DoLeaveUnfinished();
}

bool TEdit::ReadOnly() const { return LineEdit()->isReadOnly(); }

void TEdit::SetReadOnly(bool readOnly) { LineEdit()->setReadOnly(readOnly); }

void TEdit::SetMaxLength(int length)
{
    maxLength_ = length;
    // dynamic_cast picks out only a validator this method installed; only that one is deleted
    // below.
    const auto *previous = dynamic_cast<const LengthValidator *>(LineEdit()->validator());
    // A length of 0 or less removes the limit.
    LineEdit()->setValidator(length > 0 ? new LengthValidator(length, LineEdit()) : nullptr);
    // The old validator is deleted after the new one is set, so the edit never holds a freed
    // pointer.
    delete previous;
}

void TEdit::SetBackgroundColor(const QColor &color)
{
    QPalette palette = Widget()->palette();
    // Base is the color behind the text of an edit field.
    palette.setColor(QPalette::Base, color);
    Widget()->setPalette(palette);
}

bool TEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != Widget() || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Tab and Shift+Tab move the focus on; they are not typed into the edit.
    const bool navigation = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    // Keys without text (arrows, function keys) reach no handler; the handler sees only the first
    // character of the key's text.
    if (OnKeyPress && !navigation && !key->text().isEmpty()) {
        QChar ch = key->text().at(0);
        Guard::Guarded([&] { OnKeyPress(this, ch); });
    }
    // Returning false afterwards still lets the edit handle Return itself.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && Owner())
        Owner()->FinishTyping(this);
    return false;
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TForm *owner, const QString &name, TWinControl *parent, const QString &caption)
    : TControl(owner, name, new QPushButton(caption), parent)
{
    // clicked comes from the operator's mouse or keyboard press; the program's Click() runs
    // OnClick through FireProgram.
    connect(static_cast<QPushButton *>(Widget()), &QPushButton::clicked, this, [this] { FireUser(OnClick); });
}

QString TButton::Caption() const { return static_cast<QPushButton *>(Widget())->text(); }

void TButton::SetCaption(const QString &caption) { static_cast<QPushButton *>(Widget())->setText(caption); }

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TForm *owner, const QString &name, TWinControl *parent, const QString &caption)
    : TControl(owner, name, new MouseUpCheckBox(caption), parent)
{
    // clicked is emitted for the operator's toggles only, never for setChecked.
    connect(box(), &QCheckBox::clicked, this, [this] { FireUser(OnClick); });
    // Set after construction because the widget is created in the initializer list; the
    // coordinates are relative to the box.
    static_cast<MouseUpCheckBox *>(box())->released = [this](QMouseEvent *event) {
        if (OnMouseUp) {
            const QPoint p = event->position().toPoint();
            Guard::Guarded([&] { OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y()); });
        }
    };
}

QCheckBox *TCheckBox::box() const { return static_cast<QCheckBox *>(Widget()); }

QString TCheckBox::Caption() const { return box()->text(); }

bool TCheckBox::Checked() const { return box()->isChecked(); }

void TCheckBox::SetChecked(bool checked)
{
    if (checked == box()->isChecked())
        return;
    // setChecked emits no clicked, so OnClick runs once, through FireProgram.
    box()->setChecked(checked);
    FireProgram(OnClick);
}

// ---------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(TForm *owner, const QString &name, TWinControl *parent, const QString &caption,
                           QButtonGroup *group)
    : TControl(owner, name, new QRadioButton(caption), parent), group_(group)
{
    // Buttons sharing this group exclude each other.
    group_->addButton(button());
    // The operator's click on an unticked button ticks it; clicking a ticked one changes nothing.
    connect(button(), &QRadioButton::toggled, this, [this](bool on) {
        // toggled also arrives for program changes and for the button the group unticks; `on`
        // keeps only the ticked one, and programSet_ drops the program's own tick.
        if (on && !programSet_)
            FireUser(OnClick);
    });
}

QRadioButton *TRadioButton::button() const { return static_cast<QRadioButton *>(Widget()); }

bool TRadioButton::Checked() const { return button()->isChecked(); }

void TRadioButton::SetChecked(bool checked)
{
    if (checked == button()->isChecked())
        return;
    programSet_ = true;
    if (checked) {
        button()->setChecked(true);
    } else {
        // A button in an exclusive group cannot be unticked by setChecked(false), so exclusivity
        // is lifted for that one call.
        group_->setExclusive(false);
        button()->setChecked(false);
        group_->setExclusive(true);
    }
    programSet_ = false;
    // Unticking runs no handler.
    if (checked)
        FireProgram(OnClick);
}

// ---------------------------------------------------------------- TRadioGroup

TRadioGroup::TRadioGroup(TForm *owner, const QString &name, TWinControl *parent, const QString &caption,
                         const QStringList &items, int columns)
    : TControl(owner, name, new QGroupBox(caption), parent), items_(items), group_(new QButtonGroup(this))
{
    auto *layout = new QGridLayout(Widget());
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setVerticalSpacing(2);
    // Ceiling division: 5 items in 2 columns give perColumn = (5 + 1) / 2 = 3, so items 0–2 fill
    // column 0 and items 3–4 fill rows 0–1 of column 1.
    const int perColumn = (static_cast<int>(items.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], Widget());
        b->setObjectName(name + QStringLiteral("_item%1").arg(i));
        // Each button's id is its item index, so idClicked reports the item index.
        group_->addButton(b, i);
        layout->addWidget(b, i % std::max(perColumn, 1), i / std::max(perColumn, 1));
        buttons_.push_back(b);
    }
    // idClicked comes from the operator only; a click on the selected item is no change.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        // idClicked also comes for a click on the already selected item; comparing drops it.
        if (id == itemIndex_)
            return;
        // itemIndex_ is set before the handler so the handler reads the new ItemIndex.
        itemIndex_ = id;
        FireUser(OnClick);
    });
}

QString TRadioGroup::Caption() const { return static_cast<QGroupBox *>(Widget())->title(); }

// Callers pass an index already clamped to the items or -1; setChecked emits no idClicked, so
// nothing fires here.
void TRadioGroup::Select(int index)
{
    if (index >= 0) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
    } else if (itemIndex_ >= 0) {
        group_->setExclusive(false);
        buttons_[static_cast<size_t>(itemIndex_)]->setChecked(false);
        group_->setExclusive(true);
    }
    itemIndex_ = index;
}

void TRadioGroup::SetItemIndex(int index)
{
    // Example with 3 items: 7 becomes 2 and -5 becomes -1; with no items every index becomes -1.
    if (items_.isEmpty())
        index = -1;
    else if (index >= items_.size())
        index = static_cast<int>(items_.size()) - 1;
    else if (index < 0)
        index = -1;
    if (index == itemIndex_)
        return;
    Select(index);
    if (index >= 0)
        FireProgram(OnClick);
}

QString TRadioGroup::SelectedCaption() const
{
    // Nothing selected (-1) throws as well.
    if (itemIndex_ < 0 || itemIndex_ >= items_.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(itemIndex_));
    return items_[itemIndex_];
}

// ---------------------------------------------------------------- TComboBox

TComboBox::TComboBox(TForm *owner, const QString &name, TWinControl *parent, const QStringList &items,
                     const QString &text)
    : TControl(owner, name, new QComboBox, parent)
{
    // Only an editable combo box has a line edit, which is used below.
    combo()->setEditable(true);
    // NoInsert keeps Return from adding the typed text as a new item.
    combo()->setInsertPolicy(QComboBox::NoInsert);
    // Typed text stays what was typed: no item name is completed into the field, and the
    // field's end (focus out, Return) does not choose the item that the text names.
    combo()->setCompleter(nullptr);
    // Disconnects every slot of the combo box from the line edit's editingFinished, so Qt's own
    // matching of the text to an item at the field's end no longer runs.
    disconnect(combo()->lineEdit(), &QLineEdit::editingFinished, combo(), nullptr);
    combo()->addItems(items);
    // No item is selected at the start, which matches itemIndex_ of -1; the initial text then goes
    // into the field.
    combo()->setCurrentIndex(-1);
    combo()->setEditText(text);
    // activated comes only from the operator's pick, never from setCurrentIndex.
    connect(combo(), QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        itemIndex_ = index;
        FireUser(OnChange);
    });
    connect(combo()->lineEdit(), &QLineEdit::textEdited, this, [this] {
        itemIndex_ = -1;
        FireUser(OnChange);
    });
}

QComboBox *TComboBox::combo() const { return static_cast<QComboBox *>(Widget()); }

void TComboBox::SetItemIndex(int index)
{
    // Example with 3 items: 3 or -2 becomes -1.
    if (index < -1 || index >= combo()->count())
        index = -1;
    itemIndex_ = index;
    // setCurrentIndex emits neither activated nor textEdited, so a program selection runs no
    // OnChange.
    combo()->setCurrentIndex(index);
}

// For an editable combo box, currentText is the field's text, whether typed or taken from the
// picked item.
QString TComboBox::Text() const { return combo()->currentText(); }

// ---------------------------------------------------------------- TMemo

TMemo::TMemo(TForm *owner, const QString &name, TWinControl *parent)
    : TControl(owner, name, new QPlainTextEdit, parent)
{
    TextEdit()->setReadOnly(true);
    // The program alone writes it: no undo history, which would otherwise keep every line
    // ever added or deleted (the operator log adds lines for as long as the program runs).
    TextEdit()->setUndoRedoEnabled(false);
    TextEdit()->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Mouse events of a QPlainTextEdit reach its viewport, not the widget itself, so the filter
    // sits there.
    TextEdit()->viewport()->installEventFilter(this);
}

QPlainTextEdit *TMemo::TextEdit() const { return static_cast<QPlainTextEdit *>(Widget()); }

void TMemo::Add(const QString &line)
{
    // The widget starts a new line at every CR LF, LF, CR or paragraph separator; the
    // lines are split the same way so that Lines() and the widget stay line for line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2029]"));
    QTextDocument *document = TextEdit()->document();
    for (const QString &part : line.split(breaks)) {
        // An empty document still has one empty block. Example: Add("") fills that block and
        // lines_ becomes [""]; a later Add("x") must then make a second block rather than fill the
        // first.
        if (!lines_.isEmpty() && document->isEmpty()) {
            // The only line so far is empty, and the widget's append would fill that empty
            // block instead of starting a new one: start the new line explicitly.
            QTextCursor cursor(document);
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock();
            cursor.insertText(part);
        } else {
            // On an empty document with no lines yet, this uses the existing block, so one line
            // gives one block.
            TextEdit()->appendPlainText(part);
        }
        lines_.append(part);
    }
}

void TMemo::Delete(int index)
{
    if (index < 0 || index >= lines_.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    // lines_ shrinks first so the check below sees the count after removal.
    lines_.removeAt(index);
    QTextBlock block = TextEdit()->document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    // A block selected this way includes the separator before it, so removing it takes the line
    // and its break.
    cursor.select(QTextCursor::BlockUnderCursor);
    if (index == 0) {
        // The first block has no separator before it: take the one after it.
        cursor.movePosition(QTextCursor::StartOfBlock);
        // Block 0 is selected up to the start of block 1. If it was the only line, there is no
        // next block, so the selection runs to the end instead.
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        if (lines_.isEmpty())
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void TMemo::Clear()
{
    // Already empty: nothing changes.
    if (lines_.isEmpty() && TextEdit()->document()->isEmpty())
        return;
    lines_.clear();
    TextEdit()->clear();
}

void TMemo::SetLines(const QStringList &lines)
{
    // An equal list keeps the widget untouched, with its caret and scroll position.
    if (lines == lines_)
        return;
    Clear();
    for (const QString &line : lines)
        Add(line);
}

// The block number is an index into Lines() because Add keeps blocks and lines line for line.
int TMemo::CaretLine() const { return TextEdit()->textCursor().blockNumber(); }

void TMemo::SetCaretLine(int line)
{
    QTextCursor cursor(TextEdit()->document()->findBlockByNumber(line));
    TextEdit()->setTextCursor(cursor);
}

bool TMemo::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // Let the widget place the caret first, then report the double click.
        QTimer::singleShot(0, this, [this] { FireUser(OnDblClick); });
    }
    // Returning false lets the viewport place the caret and select text itself.
    return false;
}

// ---------------------------------------------------------------- TImage

TImage::TImage(TForm *owner, const QString &name, TWinControl *parent)
    : TControl(owner, name, new QLabel, parent)
{
    // The QLabel shows the picture; the filter turns a left click into OnClick.
    Widget()->installEventFilter(this);
}

bool TImage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Widget() && IsLeftClickRelease(watched, event, Widget()))
        FireUser(OnClick);
    return false;
}

// ---------------------------------------------------------------- TTimer

TTimer::TTimer(TForm *owner, const QString &name, int interval, bool enabled)
    : TComponent(owner, name), timer_(new QTimer(this))
{
    timer_->setInterval(interval);
    // A precise timer keeps to the millisecond, while Qt's default coarse timer may drift by a few
    // percent.
    timer_->setTimerType(Qt::PreciseTimer);
    // Ticks go through FireUser, so a window with stopped events gets no more OnTimer.
    connect(timer_, &QTimer::timeout, this, [this] { FireUser(OnTimer); });
    if (enabled)
        timer_->start();
}

bool TTimer::Enabled() const { return timer_->isActive(); }

void TTimer::SetEnabled(bool enabled)
{
    // start() on a running timer would restart its interval, which this check avoids.
    if (enabled == timer_->isActive())
        return;
    if (enabled)
        timer_->start();
    else
        timer_->stop();
}

int TTimer::Interval() const { return timer_->interval(); }

void TTimer::SetInterval(int interval) { timer_->setInterval(interval); }
