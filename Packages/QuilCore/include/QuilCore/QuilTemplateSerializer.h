#pragma once

#include "QuilCore/QuilBackgroundAttrs.h"
#include "QuilCore/QuilBorderAttrs.h"
#include "QuilCore/QuilShadowAttrs.h"

#include <QColor>
#include <QMap>
#include <QRectF>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace quil {

// Edits print-template XML files as text: it finds places with regular
// expressions and splices new text in, so that everything it does not touch
// (comments, unknown elements, attribute order, indentation, line ends,
// entities) stays byte for byte. Whatever it writes, QuilTemplateParser reads.
// Every operation reads `source` whole, writes the whole result atomically to
// `destination` (which may be the source) and throws SerializerError; a failed
// operation writes nothing. Stateless; any thread.
class QuilTemplateSerializer {
public:
    QuilTemplateSerializer() = delete;

    class SerializerError : public std::exception {
    public:
        enum class Kind { CannotReadSource, LayerCountMismatch, WriteFailed, RegexInitFailed };

        static SerializerError cannotReadSource(QString path, std::optional<QString> underlying);
        static SerializerError layerCountMismatch(qint64 found, qint64 requestedMaxIndex);
        static SerializerError writeFailed(QString path, QString underlying);
        static SerializerError regexInitFailed();

        Kind kind() const noexcept { return m_kind; }
        const QString &path() const noexcept { return m_path; }
        const std::optional<QString> &underlying() const noexcept { return m_underlying; }
        qint64 found() const noexcept { return m_found; }
        qint64 requestedMaxIndex() const noexcept { return m_requestedMaxIndex; }
        // The sentence of the case, e.g. "XML has 3 <layer> elements but edit references index 5".
        QString description() const;
        const char *what() const noexcept override { return m_text.c_str(); }

    private:
        explicit SerializerError(Kind kind);
        Kind m_kind;
        QString m_path;
        std::optional<QString> m_underlying;
        qint64 m_found = 0;
        qint64 m_requestedMaxIndex = 0;
        std::string m_text;
    };

    // An absent field leaves its part of the layer unchanged.
    struct TextboxEdits {
        std::optional<QString> string;
        std::optional<QString> fontName;
        std::optional<double> fontSize;
        std::optional<QColor> color;
        std::optional<QString> textAlignment;
        std::optional<double> rotation;
        std::optional<QuilShadowAttrs> shadow;
        std::optional<QuilBorderAttrs> border;
        std::optional<QuilBackgroundAttrs> background;
        friend bool operator==(const TextboxEdits &, const TextboxEdits &) = default;
    };
    struct StampEdits {
        std::optional<QString> key;
        std::optional<QString> stringFormat;
        std::optional<QString> prefixString;
        std::optional<bool> hideExtension;
        std::optional<bool> hideImageNumber;
        std::optional<QString> fontName;
        std::optional<double> fontSize;
        std::optional<QColor> color;
        std::optional<QString> textAlignment;
        std::optional<double> rotation;
        std::optional<QuilShadowAttrs> shadow;
        std::optional<QuilBorderAttrs> border;
        std::optional<QuilBackgroundAttrs> background;
        friend bool operator==(const StampEdits &, const StampEdits &) = default;
    };

    // Layers are addressed by position from 0; a negative key matches none.
    static void apply(const QString &source, const QString &destination, const QMap<qint64, QRectF> &frames,
                      const QMap<qint64, QString> &filepaths, const QMap<qint64, qint64> &zindexes,
                      const QMap<qint64, TextboxEdits> &textboxEdits, const QMap<qint64, StampEdits> &stampEdits);
    static void applyFrames(const QString &source, const QString &destination, const QMap<qint64, QRectF> &frames);

    // A new layer goes last, just before the first line closing the layout.
    static void appendGraphicLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                                   const QString &filepath, bool hasMovableFrame, bool hasReplaceableContent);
    static void appendImageLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                                 const QString &key, const QString &filepath);
    static void appendTextboxLayer(const QString &source, const QString &destination, const QRectF &frame,
                                   qint64 zindex, const QString &string, const QString &fontName, double fontSize,
                                   const QString &color, const QString &textAlignment);
    static void appendStampLayer(const QString &source, const QString &destination, const QRectF &frame, qint64 zindex,
                                 const QString &key, const QString &stringFormat, const QString &fontName,
                                 double fontSize, const QString &color, const QString &textAlignment);
    static void removeLayer(const QString &source, const QString &destination, qint64 index);

    // The text forms written into the file.
    static QString numberText(double value);
    static QString frameText(const QRectF &frame);
    static QString colorText(const QColor &color);
    static QString xmlEscaped(const QString &text);
    static QString flagText(bool value);
    static QString shadowElement(const QuilShadowAttrs &shadow);
    static QString borderElement(const QuilBorderAttrs &border);
    static QString backgroundElement(const QuilBackgroundAttrs &background);
};

} // namespace quil
