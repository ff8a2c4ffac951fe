-- Indexes of the client search. Every kind matches "upper(<column>) like :search", where the
-- pattern mostly begins with "%": trigram indexes over the same upper-cased expressions serve
-- those, including exact codes and the tails of numbers; btree indexes serve the joins from an
-- object to its client and the walks of client chains.

create extension if not exists pg_trgm schema brovix;
