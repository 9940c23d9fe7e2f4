import flash.Lib;
import flash.display.Shape;
import kit.HostBridge;
import kit.Look;
import kit.PushButton;
import kit.Table;

/**
	Table "Плотность": densities of common substances, with the document's own
	buttons: save its Word document into the pupil's folder or elsewhere,
	print it, and open the pendulum animation beside it.
**/
class Density {
	static inline var WIDTH = 800;
	static inline var HEIGHT = 563;

	static function main() {
		var root = Lib.current;
		var host = new HostBridge(root);

		Look.page(root.graphics, WIDTH, HEIGHT);
		var title = Look.label("Таблица: плотность веществ", 22, 0xFFFFFF, true);
		title.x = 24;
		title.y = 13;
		root.addChild(title);

		var table = new Table([300, 210, 210], ["Вещество", "ρ, кг/м³", "ρ, г/см³"], [
			["Твёрдые тела", "", ""],
			["Свинец", "11 300", "11,3"],
			["Медь", "8 900", "8,9"],
			["Железо, сталь", "7 800", "7,8"],
			["Алюминий", "2 700", "2,7"],
			["Лёд", "900", "0,90"],
			["Сосна (сухая)", "400", "0,40"],
			["Жидкости", "", ""],
			["Ртуть", "13 600", "13,6"],
			["Вода", "1 000", "1,00"],
			["Масло подсолнечное", "930", "0,93"],
			["Керосин", "800", "0,80"],
		], 27);
		table.x = 40;
		table.y = 70;
		root.addChild(table);

		var note = Look.paragraph("Плотность показывает, какова масса 1 м³ вещества: ρ = m / V. "
			+ "Тело тонет в жидкости, если его плотность больше плотности жидкости.", 720, 14, Look.MUTED);
		note.x = 40;
		note.y = 432;
		root.addChild(note);

		var bar = new Shape();
		bar.graphics.beginFill(0xFFFFFF, 0.85);
		bar.graphics.drawRoundRect(24, HEIGHT - 70, WIDTH - 48, 52, 14, 14);
		bar.graphics.endFill();
		root.addChild(bar);

		var buttons = [
			new PushButton("В личную папку", 170, 34, function() host.send("save_personal")),
			new PushButton("Сохранить как…", 170, 34, function() host.send("save_other")),
			// The engine has no working PrintJob: the host prints what the movie
			// shows when it navigates to the print address (HostBridge.printPage).
			new PushButton("Печать", 170, 34, host.printPage),
			new PushButton("Маятник ›", 170, 34, function() host.send("open_file", "pendulum.dfg animation Маятник"),
				0x2E8B47, 0x226B36),
		];
		for (i in 0...buttons.length) {
			buttons[i].x = 40 + i * 182;
			buttons[i].y = HEIGHT - 61;
			root.addChild(buttons[i]);
		}
	}
}
