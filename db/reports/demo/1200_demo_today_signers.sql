-- The demo's director and chief accountant sign the bills by default: a print asks no choice
-- until a second signer of a kind is added.
update signers set is_default = 1 where sign_doc_id = 9801 and is_default = 0;
