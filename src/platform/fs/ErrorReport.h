#pragma once

#include <QString>

// The support contact named in every ErrorReport.
inline const QString SupportAddress = QStringLiteral("support@velmora.example");

// ErrorReport: the message shown for an error that a command catches but does not expect: its
// description followed by the sentence that asks the user to send it to SupportAddress.
QString errorReportText(const QString& description);
