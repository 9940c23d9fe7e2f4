/**
	The media types the host knows, with the titles it gives them. The host
	names saved copies "<title>_<object>.<ext>" and lists them as
	"<type>_<object>.<ext>"; the shell turns a type back into its title to show.
**/
class MediaTypes {
	static final TITLES:Array<Array<String>> = [
		["table", "Таблица"],
		["animation", "Анимация"],
		["video", "Видео"],
		["biography", "Биография"],
		["description", "Описание"],
		["geomap", "Карта"],
		["interact", "Модель"],
		["interest", "Это интересно"],
		["photo", "Фотография"],
		["picture", "Рисунок"],
		["reference", "Справочник"],
		["slide", "Слайд-шоу"],
		["vocab", "Словарь"],
		["xrestomatia", "Хрестоматия"],
	];

	/** The title of a type; null for a type the host does not know (keys are case-sensitive). */
	public static function titleOf(type:String):Null<String> {
		for (pair in TITLES)
			if (pair[0] == type)
				return pair[1];
		return null;
	}
}
