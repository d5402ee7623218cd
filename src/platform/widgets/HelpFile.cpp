/*
 * Parses the text of a help file into topics and renders a topic as HTML. load() reads the bytes
 * and parse() walks the lines once: header lines up to the first topic line, after which lines are
 * stored raw under the latest topic. Link and block markup is interpreted only in linksOf() and
 * topicHtml(), so a mistyped link does not make parse() refuse a file.
 */
#include "HelpFile.h"

#include <QFile>
#include <QRegularExpression>

namespace {

const QString Magic = QStringLiteral("VELHELP 1");

// [[20]] or [[20|text]]
const QRegularExpression& linkPattern()
{
    // Group 1 is the context number and group 2 the optional text, which cannot contain "]".
    // "[[20|recording a disk]]" gives "20" and "recording a disk"; "[[20]]" leaves group 2 empty.
    static const QRegularExpression pattern(QStringLiteral(R"(\[\[(\d+)(?:\|([^\]]*))?\]\])"));
    return pattern;
}

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

std::optional<HelpFile> HelpFile::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return parse(file.readAll(), error);
}

std::optional<HelpFile> HelpFile::parse(const QByteArray& bytes, QString* error)
{
    QString text = QString::fromUtf8(bytes);
    // With carriage returns gone, CRLF and LF files give the same lines.
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != Magic) {
        fail(error,
             QStringLiteral("not a Velmora help file (no \"%1\" line at the start)").arg(Magic));
        return std::nullopt;
    }

    HelpFile help;
    bool contentsGiven = false;
    HelpTopic* current = nullptr;
    static const QRegularExpression topicLine(QStringLiteral(R"(^@(\d+) (.+)$)"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const auto at = [&](const QString& why) {
            fail(error, QStringLiteral("line %1: %2").arg(i + 1).arg(why));
            return std::nullopt;
        };
        // Tested before the topic text, so a line starting with "#" is dropped inside a topic as
        // well.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('@'))) {
            const QRegularExpressionMatch m = topicLine.match(line);
            bool ok = false;
            // ok stays false when the line does not match, and toULong() clears it for a number
            // too large for the type, so one test refuses both.
            const unsigned long context = m.hasMatch() ? m.captured(1).toULong(&ok) : 0;
            if (!ok)
                return at(QStringLiteral("a topic line is \"@<context number> <title>\""));
            if (help.topic(context))
                return at(QStringLiteral("context number %1 is used twice").arg(context));
            help.m_topics.push_back({context, m.captured(2).trimmed(), {}});
            // push_back() may move the topics to new storage, so the pointer is taken anew after
            // each one.
            current = &help.m_topics.back();
            continue;
        }
        // Once a topic is open, a line like "title: x" is plain text. Blank lines are kept too,
        // since topicHtml() needs them to end blocks.
        if (current) {
            current->lines << line;
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Refuses a line with no colon (-1) and one with an empty key (0). Only the first colon
        // splits, so a value may contain others.
        if (colon <= 0)
            return at(QStringLiteral("a header line is \"key: value\""));
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("title")) {
            help.m_title = value;
        } else if (key == QLatin1String("contents")) {
            bool ok = false;
            help.m_contents = value.toULong(&ok);
            if (!ok)
                return at(QStringLiteral("contents is a context number"));
            contentsGiven = true;
        } else {
            return at(QStringLiteral("unknown header \"%1\"").arg(key));
        }
    }
    if (help.m_topics.empty()) {
        fail(error, QStringLiteral("the help file has no topics"));
        return std::nullopt;
    }
    // Checked after the loop because the contents header comes before the topics it may name.
    // Without that header the first topic serves, which exists since an empty list was refused
    // above.
    if (!contentsGiven)
        help.m_contents = help.m_topics.front().context;
    else if (!help.topic(help.m_contents)) {
        fail(error, QStringLiteral("the contents topic %1 is missing").arg(help.m_contents));
        return std::nullopt;
    }
    if (help.m_title.isEmpty())
        help.m_title = QStringLiteral("Help");
    return help;
}

const HelpTopic* HelpFile::topic(unsigned long context) const
{
    for (const HelpTopic& t : m_topics)
        if (t.context == context)
            return &t;
    return nullptr;
}

// Nothing is looked up here: repeated links appear repeatedly, and numbers without a topic are
// included.
std::vector<unsigned long> HelpFile::linksOf(const HelpTopic& topic) const
{
    std::vector<unsigned long> out;
    for (const QString& line : topic.lines) {
        auto it = linkPattern().globalMatch(line);
        while (it.hasNext())
            out.push_back(it.next().captured(1).toULong());
    }
    return out;
}

QString HelpFile::topicHtml(const HelpTopic& topic) const
{
    // Escapes a run of text and turns its links into anchors.
    const auto inline_ = [this](const QString& text) {
        QString out;
        // from is the end of the last link handled. In "See [[20]] now" the link spans 4 to 10, so
        // "See " is escaped first, then the anchor is added, then " now". Escaping the whole line
        // at the end would spoil the anchors.
        qsizetype from = 0;
        auto it = linkPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += text.mid(from, m.capturedStart() - from).toHtmlEscaped();
            const unsigned long target = m.captured(1).toULong();
            const HelpTopic* to = this->topic(target);
            QString label = m.captured(2);
            // A link without text of its own shows its target's title, or the bare number when
            // there is no such topic.
            if (label.isEmpty())
                label = to ? to->title : m.captured(1);
            if (to)
                out += QStringLiteral("<a href=\"topic:%1\">%2</a>")
                           .arg(target)
                           .arg(label.toHtmlEscaped());
            else
                out += label.toHtmlEscaped();
            from = m.capturedEnd();
        }
        out += text.mid(from).toHtmlEscaped();
        return out;
    };

    QString html = QStringLiteral("<h2>%1</h2>\n").arg(topic.title.toHtmlEscaped());
    enum class Block
    {
        None,
        Paragraph,
        List,
        Example
    } block = Block::None;
    // Ends whichever block is open and does nothing when none is, so it can be called before
    // starting any block.
    const auto close = [&] {
        switch (block) {
        case Block::Paragraph:
            html += QStringLiteral("</p>\n");
            break;
        case Block::List:
            html += QStringLiteral("</li></ul>\n");
            break;
        case Block::Example:
            html += QStringLiteral("</pre>\n");
            break;
        case Block::None:
            break;
        }
        block = Block::None;
    };
    for (const QString& line : topic.lines) {
        // Tests the untrimmed line, so an indented "- x" stays an example. Only four spaces are
        // removed: a line indented by six keeps two.
        if (line.startsWith(QLatin1String("    "))) {
            if (block != Block::Example) {
                close();
                html += QStringLiteral("<pre>");
                block = Block::Example;
            } else {
                html += QLatin1Char('\n');
            }
            html += line.mid(4).toHtmlEscaped();
            continue;
        }
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            close();
        } else if (text.startsWith(QLatin1String("== "))) {
            close();
            html += QStringLiteral("<h3>%1</h3>\n").arg(inline_(text.mid(3)));
        } else if (text.startsWith(QLatin1String("- "))) {
            if (block == Block::List) {
                // The item is left open so that following lines can join it. "- a", "b", "- c"
                // becomes one list with the items "a b" and "c".
                html += QStringLiteral("</li><li>");
            } else {
                close();
                html += QStringLiteral("<ul><li>");
                block = Block::List;
            }
            html += inline_(text.mid(2));
        } else if (block == Block::Paragraph || block == Block::List) {
            html += QLatin1Char(' ') + inline_(text); // a continued paragraph or list item
        } else {
            // An example may still be open here; a paragraph or list was handled above.
            close();
            html += QStringLiteral("<p>") + inline_(text);
            block = Block::Paragraph;
        }
    }
    // The last block need not be followed by a blank line.
    close();
    return html;
}
