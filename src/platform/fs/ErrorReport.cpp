/*
 * Joins the description unchanged to the support request; an empty description leaves the request
 * alone.
 */
#include "ErrorReport.h"

QString errorReportText(const QString& description)
{
    return description +
           QStringLiteral(
               " | Please send this error message along with what you were doing at the time to ") +
           SupportAddress + QStringLiteral(" so that this problem may be resolved.");
}
