-- Values of an import's computed format ("SQL:" and an expression over the file value): the
-- expression is evaluated for every value in one statement, the values bound, and with the
-- transaction made read-only first, so that a template can compute but never write.
create schema if not exists bvx_import;
