// What the entity selector's files share: its colours, the group kinds' captions, the entity
// fields and the type caption. Internal to the selector.
#pragma once

#include "parameters/entity_selector_frame.h"

#include "parameters/custom_params.h"
#include "parameters/custom_params_filter.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/features.h"
#include "session/rules_source.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/colors.h"
#include "ui/company_info_wrappers.h"
#include "ui/data_form_dialog.h"
#include "ui/field_conditions.h"
#include "ui/input_value.h"
#include "ui/message_dialog.h"
#include "ui/multi_select_list.h"
#include "ui/vst_wrapper.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace entityselector {

using E = TSelectClientEntity;

// Colours are stored blue, green, red from the high byte down.
inline constexpr TColor Rgb(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

// The order follows the values of TClientGroupType, so entry 0 is the caption of cgtAll, 1 of
// cgtDefault and 2 of cgtAdditional. A new group kind needs its caption at the same position.
inline const char *const kGroupTypeCaptions[] = {"Все", "Основная", "Дополнительная"};

// Fields of the displayed rows, in the order of the display statements.
struct TEntityField
{
    const char *Name;
    TbuDataType Type;
    const char *Caption;
    // Key marks the parts of the row key. The kind letter and the id are needed together, because
    // each kind has its own table and the same number can occur in two of them.
    bool Key, Hidden;
};
// The code finds these fields by name ("entity", "id", "name", "tree_parent_id" and others), so
// renaming one breaks those lookups. The column param starts hidden, and RunSearch shows it when
// custom parameters are chosen.
inline const TEntityField kEntityFields[] = {
    {"entity", ftuChar, "Вид", true, true},
    {"id", ftuInt64, "Код", true, true},
    {"type", ftuWideString, "Тип", false, true},
    {"is_active", ftuBoolean, "Активен", false, true},
    {"color", ftuInt64, "Цвет", false, true},
    {"tree_id", ftuString, "", false, true},
    {"tree_parent_id", ftuString, "", false, true},
    {"name", ftuWideString, "Наименование", false, false},
    {"code", ftuWideString, "Короткое имя", false, true},
    {"begin_dt", ftuDateTime, "Начало", false, false},
    {"end_dt", ftuDateTime, "Окончание", false, false},
    {"param", ftuWideString, "Доп. параметры", false, true},
    {"client_groups_names", ftuWideString, "Группы клиентов", false, false},
    {"contract_name", ftuWideString, "Договор", false, true},
};

// The three endings go to FormatPlural in the order many, one, few: 5 gives "( 5 записей )", 1
// gives "( 1 запись )" and 2 gives "( 2 записи )". UpdateFilterButtonCaption uses it when more
// than one record is chosen.
inline QString TypeCaption(int Count)
{
    return FormatPlural(QStringLiteral("( %d запис%s )"), Count, QStringLiteral("ей"), QStringLiteral("ь"),
                        QStringLiteral("и"));
}

} // namespace entityselector
