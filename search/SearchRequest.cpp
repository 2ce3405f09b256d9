/*
 * Fills the request in one pass of member initialisers, taking no lock, so the Model must not
 * change meanwhile; fTarget is copied as a pointer, so the request shares that looper.
 */
#include "search/SearchRequest.h"

#include "model/Model.h"

SearchRequest::SearchRequest(const Model& model)
    : fDirectory(model.fDirectory), fSelectedFiles(model.fSelectedFiles),
      fRecurseDirs(model.fRecurseDirs), fRecurseLinks(model.fRecurseLinks),
      fSkipDotDirs(model.fSkipDotDirs), fCaseSensitive(model.fCaseSensitive),
      fEscapeText(model.fEscapeText), fTextOnly(model.fTextOnly), fEncoding(model.fEncoding),
      fFileFilter(model.fFileFilter), fSortByName(model.fSortByName),
      fSkipIgnored(model.fSkipIgnored), fRegularExpression(model.fRegularExpression),
      fWholeWords(model.fWholeWords), fContextLines(model.fContextLines), fTarget(model.fTarget)
{
}
