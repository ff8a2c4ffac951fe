-- The loader's storage of a file, tuned for a file of a million lines.
-- A loaded file's primary data is written once per load and read back seldom: lz4 packs its
-- chunks of lines at a fraction of the default method's cost (rows stored before keep theirs).
alter table brovix.file_raw_lines alter column lines set compression lz4;
-- COPY of a file's lines takes a line number each: a session's numbers come from its own block.
alter sequence bvx_billing.file_lines_seq cache 1000;
