/*
 * Builds the main window: a header strip, a splitter with the group pane on the left and the
 * patient pane on the right, a menu and a status bar. Every table is a Dataset that is a direct
 * child of this window, and table() looks it up by object name. Four register views put their
 * grids and navigators into the two panes, and only one register is shown at a time. Dialogs are
 * also found by object name among the direct children and run modally. After each dialog and on
 * the first show, FormActivate opens Table1 and Table2 again. Closing commits any open edits first
 * and stays open if that fails.
 */
#include "MainWindow.h"

#include "DataGrid.h"
#include "Dataset.h"
#include "Messages.h"
#include "PeriodReportWindow.h"
#include "RecordNavigator.h"
#include "RegisterView.h"
#include "Schema.h"
#include "SunkenLabel.h"
#include "TherapyRules.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orvelan {

namespace {

// The dictionary tables that the registers' lookup fields read.
constexpr std::pair<const char *, const char *> kDictionaryTables[] = {
    {"Table5", "DIAGNOZ.db"}, {"Table13", "OT_R.db"}, {"Table14", "OT_R1.db"},
    {"Table15", "TYPE_WORK.db"}, {"Table16", "PATANATOM.db"},
};

// One-pixel sunken panel frame, used for both Panel1 and Panel2.
QFrame *loweredPanel(const QString &name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

}  // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Orvelan 1.0"));
    setAccessibleName(QStringLiteral("Orvelan 1.0: база данных отделения токсикологии"));
    // The 8-point sans font set here is inherited by every child that does not set its own.
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);

    // Panel1: the header strip above the two panes.
    QFrame *panel1 = loweredPanel(QStringLiteral("Panel1"), this);
    auto *panel1Layout = new QVBoxLayout(panel1);
    panel1Layout->setContentsMargins(1, 1, 1, 1);
    panel1Layout->setSpacing(0);
    auto *header = new QFrame(panel1);
    header->setObjectName(QStringLiteral("LMDSimplePanel2"));
    header->setFixedHeight(47);
    header->setFrameShape(QFrame::Panel);
    header->setFrameShadow(QFrame::Sunken);
    header->setLineWidth(2);
    header->setAutoFillBackground(true);
    header->setAccessibleName(QStringLiteral("Заголовок"));
    QPalette hp = header->palette();
    // The header is filled with the active Highlight colour, and the label's shadow uses the same
    // colour.
    const QColor caption = hp.color(QPalette::Active, QPalette::Highlight);
    hp.setColor(QPalette::Window, caption);
    header->setPalette(hp);
    auto *label = new SunkenLabel(QStringLiteral("База данных отделения токсикологии"), header);
    label->setObjectName(QStringLiteral("LMDSimpleLabel1"));
    QFont lf(QStringLiteral("MS Sans Serif"));
    lf.setStyleHint(QFont::SansSerif);
    lf.setPixelSize(20);
    label->setFont(lf);
    label->setShadowColor(caption);
    label->setDepth(3);
    // The header has no layout, so the label keeps this absolute position and its own size hint.
    label->move(336, 5);
    label->resize(label->sizeHint());
    panel1Layout->addWidget(header);

    m_splitter = new QSplitter(Qt::Horizontal, panel1);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setHandleWidth(6);
    m_splitter->setOpaqueResize(false);  // a line follows the mouse; the pane resizes on release
    // Neither pane can be dragged down to zero width.
    m_splitter->setChildrenCollapsible(false);
    m_groupBox = new QGroupBox(QStringLiteral("Отравления"), m_splitter);
    m_groupBox->setObjectName(QStringLiteral("GroupBox1"));
    m_groupBox->setAccessibleName(QStringLiteral("Нозологические формы"));
    auto *groupLayout = new QVBoxLayout(m_groupBox);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->setSpacing(0);
    QFrame *panel2 = loweredPanel(QStringLiteral("Panel2"), m_splitter);
    panel2->setAccessibleName(QStringLiteral("Пациенты"));
    auto *patientLayout = new QVBoxLayout(panel2);
    patientLayout->setContentsMargins(1, 1, 1, 1);
    patientLayout->setSpacing(0);
    m_splitter->addWidget(m_groupBox);
    m_splitter->addWidget(panel2);
    // Extra width goes to the patient pane. The starting widths of 265 and 425, plus the 6-pixel
    // handle, add up to 696, the window's starting width.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({265, 425});
    panel1Layout->addWidget(m_splitter, 1);
    setCentralWidget(panel1);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setFixedHeight(26);
    status->setSizeGripEnabled(true);
    status->setAccessibleName(QStringLiteral("Строка состояния"));
    setStatusBar(status);

    // The tables: dictionaries first, then each register's group and patient tables.
    for (const auto &[name, file] : kDictionaryTables) {
        // The Dataset is made a direct child named Table5…Table16, so table() can find it. Fields
        // come from the schema entry for the file name, and if there is no entry the dataset gets
        // no declared fields.
        auto *t = new Dataset(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setTableName(QString::fromLatin1(file));
        if (const TableDef *def = findTable(t->tableName()))
            for (const FieldDef &field : def->fields)
                t->addField(field);
    }
    // Indexes in m_registers must follow the Register enum, because showRegister and the menu
    // handlers index by size_t(shown). The literal 4 has to match the number of entries in decls.
    const RegisterDecl decls[] = {intoxicationsRegister(), therapyRegister(), reanimationRegister(), deceasedRegister()};
    for (size_t r = 0; r < 4; ++r)
        m_registers[r] = new RegisterView(decls[r], [this](const QString &name) { return table(name); }, m_groupBox, panel2, this);
    // Grids fill the panes; the navigators sit at their bottoms.
    for (RegisterView *r : m_registers) {
        groupLayout->addWidget(r->groupGrid(), 1);
        patientLayout->addWidget(r->patientGrid(), 1);
    }
    for (RegisterView *r : m_registers) {
        groupLayout->addWidget(r->groupNavigator());
        patientLayout->addWidget(r->patientNavigator());
    }
    // Table1 and Table2 are dereferenced here, so both must already be direct children of this
    // window by this point.
    m_therapyRules = std::make_unique<TherapyRules>(*table(QStringLiteral("Table1")), *table(QStringLiteral("Table2")));
    m_therapyRules->install();
    buildMenu();
    showRegister(Intoxications);

    // Tables are opened only after every grid, rule and menu exists, and the dictionaries are
    // opened before the registers' own tables.
    for (const auto &[name, file] : kDictionaryTables)
        table(QString::fromLatin1(name))->open();
    for (RegisterView *r : m_registers)
        r->open();

    resize(696, 480);
    // Centred on the primary screen's available area. If there is no screen, the window keeps the
    // position it was given.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect g = geometry();
        g.moveCenter(screen->availableGeometry().center());
        move(g.topLeft());
    }
}

TForm1::~TForm1() = default;

// Searches direct children only, so a Dataset owned by some other object is never returned.
// Returns null when no child has that name.
Dataset *TForm1::table(const QString &objectName) const
{
    return findChild<Dataset *>(objectName, Qt::FindDirectChildrenOnly);
}

void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Главное меню"));
    // Each action is owned by this window and named for lookup. `handler` can be a lambda or a
    // member pointer, because connect accepts either. Actions added directly to the bar are
    // top-level items with no submenu.
    auto item = [this](QWidget *menu, const char *name, const QString &caption, auto handler) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        menu->addAction(action);
        return action;
    };
    QMenu *n1 = bar->addMenu(QStringLiteral("МКБ-10"));
    n1->setObjectName(QStringLiteral("N1"));
    // The menu and its bar action carry the same name, so a lookup by "N1" finds one or the other
    // depending on the type requested.
    n1->menuAction()->setObjectName(QStringLiteral("N1"));
    item(n1, "N2", QStringLiteral("Диагноз МКБ-10 терапия"), [this] { showModally("TForm2"); });
    item(n1, "N102", QStringLiteral("Диагноз МКБ-10 реанимация"), [this] { showModally("TForm5"); });
    item(n1, "N101", QStringLiteral("Диагноз МКБ-10 отравления"), [this] { showModally("TForm4"); });
    item(n1, "N3", QStringLiteral("Диагноз МКБ-10 умершие клинический"), [this] { showModally("TForm3"); });
    item(n1, "N103", QStringLiteral("Диагноз МКБ-10 умершие патологоанатомический"), [this] { showModally("TForm7"); });
    item(bar, "N4", QStringLiteral("Поиск"), [this] { showModally("TForm6"); });
    QMenu *n5 = bar->addMenu(QStringLiteral("Базы"));
    n5->setObjectName(QStringLiteral("N5"));
    n5->menuAction()->setObjectName(QStringLiteral("N5"));
    item(n5, "N6", QStringLiteral("Отравления"), &TForm1::N6Click);
    item(n5, "N7", QStringLiteral("Терапия"), &TForm1::N7Click);
    item(n5, "N8", QStringLiteral("Реанимация"), &TForm1::N8Click);
    item(n5, "N9", QStringLiteral("Умершие"), &TForm1::N9Click);
    item(bar, "N10", QStringLiteral("Общая статистика"), [this] { showModally("TForm8"); });
    item(bar, "N11", QStringLiteral("Платные услуги"), [this] { showModally("TForm10"); });
    item(bar, "N12", QStringLiteral("Адреса телефоны"), [this] { showModally("TForm9"); });
    item(bar, "N13", QStringLiteral("Записная книжка"), [this] { showModally("TForm11"); });
    item(bar, "N14", QStringLiteral("О программе"), [this] { showModally("TForm12"); });
    // The first click creates the window as a direct child, and later clicks reuse it, because
    // showModally finds it by object name.
    item(bar, "N15", QStringLiteral("Отчёт за период"), [this] {
        // Made when first asked for: it opens no table and counts only on its button.
        if (!findChild<PeriodReportWindow *>(QStringLiteral("PeriodReportWindow"), Qt::FindDirectChildrenOnly))
            new PeriodReportWindow(this);
        showModally("PeriodReportWindow");
    });
}

// Switching only shows and hides grids and navigators and sets the pane's caption; every
// table stays open where it stood.
void TForm1::showRegister(Register shown)
{
    // The pane's caption comes from the shown register's declaration name.
    m_registers[size_t(shown)]->setShown(true);
    m_groupBox->setTitle(m_registers[size_t(shown)]->decl().name);
    for (size_t r = 0; r < 4; ++r)
        if (r != size_t(shown))
            m_registers[r]->setShown(false);
}

void TForm1::N6Click() { showRegister(Intoxications); }
void TForm1::N7Click() { showRegister(Therapy); }
void TForm1::N8Click() { showRegister(Reanimation); }
void TForm1::N9Click() { showRegister(Deceased); }

// A register counts as shown when its group grid is not hidden. Returns null if every group grid
// is hidden.
RegisterView *TForm1::shownRegister() const
{
    for (RegisterView *r : m_registers)
        if (!r->groupGrid()->isHidden())
            return r;
    return nullptr;
}

// If no direct-child dialog has that name, nothing is shown, but FormActivate still runs.
void TForm1::showModally(const char *windowName)
{
    if (auto *dialog = findChild<QDialog *>(QString::fromLatin1(windowName), Qt::FindDirectChildrenOnly))
        dialog->exec();
    FormActivate();  // the main window is active again
}

// Opens Table1 and Table2 if they are closed. If Table2 turns out empty, it is closed again. Any
// std::exception produces one "Нет базы данных" box and is not passed on.
void TForm1::FormActivate()
{
    Dataset *table1 = table(QStringLiteral("Table1"));
    Dataset *table2 = table(QStringLiteral("Table2"));
    try {
        if (!table1->isActive())
            table1->open();
        if (!table2->isActive()) {
            table2->open();
            if (table2->recordCount() == 0)
                table2->close();
        }
    } catch (const std::exception &) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ошибка"), QStringLiteral("Нет базы данных"),
                        QMessageBox::Ok);
        box.setObjectName(QStringLiteral("NoDatabaseBox"));
        box.exec();
    }
}

bool TForm1::event(QEvent *event)
{
    // A dialog of the program closing is treated like a return to the main window: the tables are
    // reopened and the event is consumed.
    if (event->type() == programDialogClosedEvent()) {
        FormActivate();
        return true;
    }
    return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // m_shown limits this to the first show. The queued call runs FormActivate from the event loop
    // after the window is already on screen.
    if (!m_shown) {
        m_shown = true;
        QMetaObject::invokeMethod(this, &TForm1::FormActivate, Qt::QueuedConnection);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A row still being typed is written before the program ends; if it cannot be, the
    // window stays open with the row as typed.
    for (RegisterView *r : m_registers) {
        // A value refused in a cell keeps its editor open: the window stays with it.
        if (!r->groupGrid()->commitEdit() || !r->patientGrid()->commitEdit()) {
            event->ignore();
            return;
        }
    }
    // Each table still open is brought back to browse mode. The first failure is reported, stops
    // the close, and leaves the tables after it untouched.
    for (Dataset *t : findChildren<Dataset *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!runReportingErrors(this, [t] { if (t->isActive()) t->checkBrowseMode(); })) {
            event->ignore();
            return;
        }
    }
    FormClose();
    event->accept();
}

// Errors are reported but do not stop the close, since the return value is ignored. If closing
// Table1 throws, Table2 is skipped, because both closes run in one lambda.
void TForm1::FormClose()
{
    Dataset *table1 = table(QStringLiteral("Table1"));
    Dataset *table2 = table(QStringLiteral("Table2"));
    runReportingErrors(this, [&] {
        if (table1->isActive())
            table1->close();
        if (table2->isActive())
            table2->close();
    });
}

}  // namespace orvelan
