/*
 * Registers, for three containers of document references, the statements that post a new, a
 * changed and a deleted row, in that order. Binds that begin with "old_" carry the key as it was
 * before the edit, so a row is found even when its key changes.
 */
#include "reports/data/document_references.h"

#include "containers/write_routines.h"

void RegisterDocumentReferenceRoutines()
{
    // The routine trims and checks the values; it returns the key of a new type.
    RegisterWriteRoutines(
        QStringLiteral("bill_file_types"),
        {QStringLiteral("select bvx_doc_refs.save_bill_file_type(null, :code, :ext, :description) as bill_file_type_id"),
         QStringLiteral("select bvx_doc_refs.save_bill_file_type(:old_bill_file_type_id, :code, :ext, :description) "
                        "as bill_file_type_id"),
         QStringLiteral("call bvx_doc_refs.delete_bill_file_type(:bill_file_type_id)")});
    // The parameter code is entered as part of the row, so adding one is a plain call that selects
    // no new key back.
    RegisterWriteRoutines(
        QStringLiteral("template_params"),
        {QStringLiteral("call bvx_doc_refs.add_template_param(:templ_param_code, :db_table, :db_field, :format, :options, "
                        ":prefix, :suffix, :remark, :linked_doc_type_id, :description)"),
         QStringLiteral("call bvx_doc_refs.change_template_param(:old_templ_param_code, :templ_param_code, :db_table, "
                        ":db_field, :format, :options, :prefix, :suffix, :remark, :linked_doc_type_id, :description)"),
         QStringLiteral("call bvx_doc_refs.delete_template_param(:templ_param_code)")});
    // The code, the template and the print code together identify a link, so a change passes all
    // three twice, old and new.
    RegisterWriteRoutines(
        QStringLiteral("doc_template_params"),
        {QStringLiteral("call bvx_doc_refs.link_template_param(:templ_param_code, :doc_template_id, :doc_print_code)"),
         QStringLiteral("call bvx_doc_refs.relink_template_param(:old_templ_param_code, :old_doc_template_id, "
                        ":old_doc_print_code, :templ_param_code, :doc_template_id, :doc_print_code)"),
         QStringLiteral("call bvx_doc_refs.unlink_template_param(:templ_param_code, :doc_template_id, :doc_print_code)")});
}
