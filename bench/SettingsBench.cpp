// The Camera Station settings form's two speed goals.
//
// 1. SettingsFormOpen: constructing, showing and first painting the Camera
//    Station settings form (CameraSettingsSections in a scroll area, offscreen)
//    beside a bare Qt window that holds the same number of the same kinds of
//    plain Qt widgets (labels, check boxes, line edits, spin boxes, combo
//    boxes with the same items, buttons — counted from the real form at run
//    time) in a scroll area. Cold is the first opening in a fresh process
//    that has started as the application does (icon theme and window icon in
//    place; each figure the median of five processes, the kinds alternating);
//    warm is the median of five further openings in that process. Goal:
//    cold_ratio and warm_ratio ≤ 2.
// 2. SettingsDeviceRefreshStall: the main thread's longest stall, seen by a
//    1 ms timer, while the form's device section lists the devices and the
//    chosen (virtual) camera's formats, beside the longest stall of the same
//    shown form idle over the same time. Goal: under 50 ms.
#include "BenchEventLoop.h"
#include "Settings/CameraSettingsSections.h"
#include "Common/AppResources.h"
#include "Common/CameraStationSettings.h"

#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace quil;
using namespace quil::bench;

namespace {

constexpr auto kProbeKind = "QUIL_BENCH_SETTINGS_PROBE";      // "form" or "reference"
constexpr auto kProbeWidgets = "QUIL_BENCH_SETTINGS_WIDGETS"; // the reference's widget list (JSON file)
constexpr int kProcesses = 5;
constexpr int kWarmOpenings = 5;
const QSize kWindowSize(640, 900);

QString freshDomain()
{
    return QStringLiteral("bench.settings.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The plain kind a widget of the form counts as, or nothing for containers and
// for the parts inside a spin box or combo box.
QString kindOf(QWidget *widget, QWidget *root)
{
    for (QWidget *up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(up) || qobject_cast<QComboBox *>(up))
            return {};
    }
    if (qobject_cast<QAbstractSpinBox *>(widget))
        return QStringLiteral("spin");
    if (qobject_cast<QComboBox *>(widget))
        return QStringLiteral("combo");
    if (qobject_cast<QCheckBox *>(widget))
        return QStringLiteral("check");
    if (qobject_cast<QAbstractButton *>(widget))
        return QStringLiteral("button");
    if (qobject_cast<QLineEdit *>(widget))
        return QStringLiteral("edit");
    if (qobject_cast<QLabel *>(widget))
        return QStringLiteral("label");
    return {};
}

// Each counted widget of the form with its text, so the reference draws as much text.
QJsonArray describe(QWidget *form)
{
    QJsonArray widgets;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        const QString kind = kindOf(widget, form);
        if (kind.isEmpty())
            continue;
        QJsonObject entry{{QStringLiteral("kind"), kind}};
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            entry[QStringLiteral("text")] = label->text();
            entry[QStringLiteral("wrap")] = label->wordWrap();
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            entry[QStringLiteral("text")] = button->text().left(60);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            entry[QStringLiteral("text")] = edit->text();
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i)
                items.append(combo->itemText(i));
            entry[QStringLiteral("items")] = items;
        }
        widgets.append(entry);
    }
    return widgets;
}

QWidget *plainWindow(const QJsonArray &widgets)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        const QString kind = entry[QStringLiteral("kind")].toString();
        const QString text = entry[QStringLiteral("text")].toString();
        if (kind == u"label") {
            auto *label = new QLabel(text);
            label->setWordWrap(entry[QStringLiteral("wrap")].toBool());
            column->addWidget(label);
        } else if (kind == u"check") {
            column->addWidget(new QCheckBox(text));
        } else if (kind == u"button") {
            column->addWidget(new QPushButton(text));
        } else if (kind == u"edit") {
            column->addWidget(new QLineEdit(text));
        } else if (kind == u"spin") {
            column->addWidget(new QSpinBox);
        } else if (kind == u"combo") {
            auto *combo = new QComboBox;
            for (const QJsonValue &item : entry[QStringLiteral("items")].toArray())
                combo->addItem(item.toString());
            column->addWidget(combo);
        }
    }
    column->addStretch();
    return content;
}

// Milliseconds from nothing to the window shown and painted once; the window is closed afterwards.
double openOnce(const std::function<QWidget *()> &makeContent)
{
    QElapsedTimer timer;
    timer.start();
    auto scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    QWidget *content = makeContent();
    scroll->setWidget(content);
    scroll->resize(kWindowSize);
    bool painted = false;
    struct PaintSeen : QObject {
        bool *seen;
        explicit PaintSeen(bool *s) : seen(s) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } seen(&painted);
    content->installEventFilter(&seen);
    scroll->show();
    if (!runUntil([&] { return painted; }, std::chrono::seconds(30)))
        throw std::runtime_error("the window was never painted");
    const double ms = timer.nsecsElapsed() / 1e6;
    content->removeEventFilter(&seen);
    scroll.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

// What the application has done before any of its windows can open Settings:
// the fallback icon theme is in place and its own window icon drawn, which
// loads the icon theme's index and the SVG icon engine. Both kinds of probe do
// it before they are timed, so the cold figure is a first opening in a running
// application rather than in a process that has drawn no icon yet.
void startAsTheApplicationDoes()
{
    SystemImage::installFallbackTheme();
    const auto own = AppResources::path(QStringLiteral("org.quil.QuilVideo"), QStringLiteral("svg"), QStringLiteral("Desktop"));
    const QIcon icon = QIcon::fromTheme(QStringLiteral("org.quil.QuilVideo"), own ? QIcon(*own) : QIcon());
    benchmark::DoNotOptimize(icon.pixmap(32).cacheKey());
}

// In a probe process: one cold opening, then the warm ones.
void SettingsOpenProbe(benchmark::State &state)
{
    const QByteArray kind = qgetenv(kProbeKind);
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    QJsonArray widgets;
    if (kind == "reference") {
        QFile file(QString::fromLocal8Bit(qgetenv(kProbeWidgets)));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("no widget list");
            return;
        }
        widgets = QJsonDocument::fromJson(file.readAll()).array();
    }
    const auto make = [&]() -> QWidget * {
        if (kind == "form")
            return new CameraSettingsSections(defaults);
        return plainWindow(widgets);
    };
    startAsTheApplicationDoes();
    for (auto _ : state) {
        const double cold = openOnce(make);
        std::vector<double> warm;
        for (int i = 0; i < kWarmOpenings; ++i)
            warm.push_back(openOnce(make));
        state.counters["cold_ms"] = cold;
        state.counters["warm_ms"] = median(warm);
    }
}

std::pair<double, double> probe(const QString &kind, const QString &widgetsFile)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kProbeKind), kind);
    environment.insert(QString::fromLatin1(kProbeWidgets), widgetsFile);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--benchmark_filter=^SettingsOpenProbe/"), QStringLiteral("--benchmark_format=json")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        throw std::runtime_error("a probe process failed");
    const QJsonArray runs = QJsonDocument::fromJson(process.readAllStandardOutput())
                                .object()[QStringLiteral("benchmarks")].toArray();
    if (runs.isEmpty())
        throw std::runtime_error("a probe process reported nothing");
    const QJsonObject run = runs.first().toObject();
    return {run[QStringLiteral("cold_ms")].toDouble(), run[QStringLiteral("warm_ms")].toDouble()};
}

void SettingsFormOpen(benchmark::State &state)
{
    for (auto _ : state) {
        UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
        QJsonArray widgets;
        {
            CameraSettingsSections form(defaults);
            widgets = describe(&form);
        }
        QTemporaryFile file;
        if (!file.open()) {
            state.SkipWithError("no temporary file");
            return;
        }
        file.write(QJsonDocument(widgets).toJson());
        file.flush();
        std::vector<double> formCold, formWarm, referenceCold, referenceWarm;
        try {
            for (int i = 0; i < kProcesses; ++i) {
                const auto [fc, fw] = probe(QStringLiteral("form"), file.fileName());
                const auto [rc, rw] = probe(QStringLiteral("reference"), file.fileName());
                formCold.push_back(fc);
                formWarm.push_back(fw);
                referenceCold.push_back(rc);
                referenceWarm.push_back(rw);
            }
        } catch (const std::exception &error) {
            state.SkipWithError(error.what());
            return;
        }
        QMap<QString, int> kinds;
        for (const QJsonValue &value : widgets)
            ++kinds[value.toObject()[QStringLiteral("kind")].toString()];
        state.counters["widgets"] = double(widgets.size());
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            state.counters[("n_" + it.key()).toStdString()] = it.value();
        state.counters["form_cold_ms"] = median(formCold);
        state.counters["ref_cold_ms"] = median(referenceCold);
        state.counters["cold_ratio"] = median(formCold) / median(referenceCold);
        state.counters["form_warm_ms"] = median(formWarm);
        state.counters["ref_warm_ms"] = median(referenceWarm);
        state.counters["warm_ratio"] = median(formWarm) / median(referenceWarm);
    }
}

// The longest gap between the ticks of a 1 ms timer while `busy()` holds.
double longestGapWhile(const std::function<bool()> &busy, std::chrono::milliseconds deadline)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    const bool done = runUntil([&] { return !busy(); }, deadline);
    longest = std::max(longest, clock.nsecsElapsed() - last);
    if (!done)
        throw std::runtime_error("the device section never finished listing");
    return longest / 1e6;
}

void SettingsDeviceRefreshStall(benchmark::State &state)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(CameraStationSettings::virtualCapture.key(), true);
    defaults.set(CameraStationSettings::desiredCamera.key(), CaptureDeviceDiscovery::virtualCameraID());
    QScrollArea window;
    window.setWidgetResizable(true);
    auto *form = new CameraSettingsSections(defaults);
    window.setWidget(form);
    window.resize(kWindowSize);
    window.show();
    auto *formats = form->findChild<QComboBox *>(CameraStationSettings::captureVideoSize.key());
    bool filled = false;
    QObject::connect(formats->model(), &QAbstractItemModel::rowsInserted, [&] { filled = formats->count() > 2; });
    // The listing the showing started, then a quiet moment.
    if (!runUntil([&] { return filled; }, std::chrono::seconds(30))) {
        state.SkipWithError("the virtual camera's formats never showed");
        return;
    }
    std::vector<double> stalls, idles, durations;
    try {
        for (auto _ : state) {
            for (int round = 0; round < 5; ++round) {
                filled = false;
                QElapsedTimer took;
                took.start();
                form->refreshDevices();
                stalls.push_back(longestGapWhile([&] { return !filled; }, std::chrono::seconds(30)));
                const qint64 duration = took.elapsed();
                durations.push_back(double(duration));
                QElapsedTimer idle;
                idle.start();
                idles.push_back(longestGapWhile([&] { return idle.elapsed() < std::max<qint64>(duration, 20); },
                                                std::chrono::seconds(30)));
            }
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    state.counters["stall_max_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["stall_median_ms"] = median(stalls);
    state.counters["idle_max_ms"] = *std::max_element(idles.begin(), idles.end());
    state.counters["refresh_ms"] = median(durations);
    state.counters["formats"] = formats->count();
}

const bool registered = [] {
    if (qEnvironmentVariableIsSet(kProbeKind)) {
        benchmark::RegisterBenchmark("SettingsOpenProbe", SettingsOpenProbe)->Iterations(1)->Unit(benchmark::kMillisecond);
    } else {
        benchmark::RegisterBenchmark("SettingsFormOpen", SettingsFormOpen)->Iterations(1)->Unit(benchmark::kSecond);
        benchmark::RegisterBenchmark("SettingsDeviceRefreshStall", SettingsDeviceRefreshStall)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

} // namespace
