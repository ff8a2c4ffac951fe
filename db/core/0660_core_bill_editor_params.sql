-- The document editor's extra parameters of a document: the number and date of its payment
-- settlement document and of its correction, the mark of its receipt, and the date a clerk
-- gives by hand to a replacement of a storned document. save_bill writes them with the document.
set search_path = brovix, oracle, pg_catalog;
