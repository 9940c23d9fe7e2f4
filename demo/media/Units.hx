import flash.Lib;
import kit.HostBridge;
import kit.Look;
import kit.Table;

/**
	Reference "Единицы": the quantities of the year with their symbols and SI
	units. The movie tells the viewer its stage width but not its height, so
	the viewer keeps its default size.
**/
class Units {
	static function main() {
		var root = Lib.current;
		var width = Std.int(root.loaderInfo.width);
		var height = Std.int(root.loaderInfo.height);
		var known = new Map<String, String>();
		known.set("Stage_width", Std.string(width));
		new HostBridge(root, known);

		Look.page(root.graphics, width, height);
		var title = Look.label("Справочник: единицы физических величин", 22, 0xFFFFFF, true);
		title.x = 24;
		title.y = 13;
		root.addChild(title);

		var table = new Table([270, 130, 272], ["Величина", "Обозначение", "Единица в СИ"], [
			["Механика", "", ""],
			["Масса", "m", "килограмм, кг"],
			["Плотность", "ρ", "кг/м³"],
			["Сила", "F", "ньютон, Н"],
			["Давление", "p", "паскаль, Па"],
			["Тепловые явления", "", ""],
			["Температура", "t", "градус Цельсия, °C"],
			["Количество теплоты", "Q", "джоуль, Дж"],
			["Удельная теплоёмкость", "c", "Дж/(кг·°C)"],
			["Электрические явления", "", ""],
			["Электрический заряд", "q", "кулон, Кл"],
			["Сила тока", "I", "ампер, А"],
			["Напряжение", "U", "вольт, В"],
			["Сопротивление", "R", "ом, Ом"],
			["Мощность", "P", "ватт, Вт"],
		], 26);
		table.x = 24;
		table.y = 72;
		root.addChild(table);
	}
}
