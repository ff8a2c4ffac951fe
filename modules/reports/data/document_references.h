#pragma once
// The references of printed documents (file types of stored documents, template parameter codes
// and their links to templates) are written by staff only through the routines of bvx_doc_refs,
// which check the right first: their containers post through them.

void RegisterDocumentReferenceRoutines();
